/*
 * Implements the sticky filer status and the in-memory filer. Writes append typed items to one
 * vector, and reads walk it with a separate position, so an object has to read the kinds it wrote
 * in the same order. All the typed reads go through one template, which is also where read
 * failures enter the shared status.
 */
#include "host/db/dwg_filer.h"

#include <stdexcept>

KrDbDwgFiler::~KrDbDwgFiler() = default;

void KrDbDwgFiler::setFilerStatus(Korv::ErrorStatus status) noexcept {
  // Only the first failure is stored: a wrong-kind error followed by an end-of-data error still
  // reports the wrong kind, which is nearer the cause.
  if (status_ == Korv::eOk) {
    status_ = status;
  }
}

KrDbMemoryFiler::ItemKind KrDbMemoryFiler::itemKind(std::size_t index) const {
  if (index >= items_.size()) {
    throw std::out_of_range("KrDbMemoryFiler::itemKind: no such item");
  }
  // The variant index is used directly as the enum value, so adding or moving a kind means
  // changing Item and ItemKind together.
  return static_cast<ItemKind>(items_[index].index());
}

// The null check comes first, so a null pointer at the end of the items answers eInvalidInput, not
// eFilerEndOfData. The match is by exact type, with no conversion: an item written as uint32 42
// cannot be read as int32. The position moves only after the value has been copied, so a failed
// read can be retried with the right kind.
template <typename T>
Korv::ErrorStatus KrDbMemoryFiler::Read(T* value) {
  Korv::ErrorStatus status = Korv::eOk;
  if (value == nullptr) {
    status = Korv::eInvalidInput;
  } else if (next_ >= items_.size()) {
    status = Korv::eFilerEndOfData;
  } else if (T const* item = std::get_if<T>(&items_[next_])) {
    *value = *item;
    ++next_;
    return Korv::eOk;
  } else {
    status = Korv::eFilerWrongItemKind;
  }
  setFilerStatus(status);
  return status;
}

// Like the other writes, this names the variant alternative explicitly, so the stored kind follows
// the method called. Writes leave the read position and the filer status alone.
Korv::ErrorStatus KrDbMemoryFiler::writeWideString(std::wstring const& value) {
  items_.emplace_back(std::in_place_type<std::wstring>, value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbMemoryFiler::writeBool(bool value) {
  items_.emplace_back(std::in_place_type<bool>, value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbMemoryFiler::writeInt16(std::int16_t value) {
  items_.emplace_back(std::in_place_type<std::int16_t>, value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbMemoryFiler::writeInt32(std::int32_t value) {
  items_.emplace_back(std::in_place_type<std::int32_t>, value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbMemoryFiler::writeUInt32(std::uint32_t value) {
  items_.emplace_back(std::in_place_type<std::uint32_t>, value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbMemoryFiler::writeInt64(std::int64_t value) {
  items_.emplace_back(std::in_place_type<std::int64_t>, value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbMemoryFiler::writeDouble(double value) {
  items_.emplace_back(std::in_place_type<double>, value);
  return Korv::eOk;
}

// Items go straight into the target's vector, so its status and read position do not change. With
// 3 items, a count of 5 copies 3.
void KrDbMemoryFiler::copyItemsTo(KrDbMemoryFiler& to, std::size_t count) const {
  for (std::size_t i = 0; i < count && i < items_.size(); ++i) to.items_.push_back(items_[i]);
}

// Only items written with writeObjectId are found; an id filed as a plain 64-bit integer is not.
std::vector<KrDbObjectId> KrDbMemoryFiler::objectIds() const {
  std::vector<KrDbObjectId> ids;
  for (Item const& item : items_) {
    if (auto const* const id = std::get_if<KrDbObjectId>(&item)) ids.push_back(*id);
  }
  return ids;
}

Korv::ErrorStatus KrDbMemoryFiler::writeObjectId(KrDbObjectId value) {
  items_.emplace_back(std::in_place_type<KrDbObjectId>, value);
  return Korv::eOk;
}

// The pointer type selects T, and with it the one kind of item that the read accepts.
Korv::ErrorStatus KrDbMemoryFiler::readWideString(std::wstring* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readBool(bool* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readInt16(std::int16_t* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readInt32(std::int32_t* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readUInt32(std::uint32_t* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readInt64(std::int64_t* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readDouble(double* value) { return Read(value); }
Korv::ErrorStatus KrDbMemoryFiler::readObjectId(KrDbObjectId* value) { return Read(value); }
