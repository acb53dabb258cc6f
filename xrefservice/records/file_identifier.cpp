/*
 * Files a record key to and from a drawing filer and defines its ordering. The writer and the
 * reader must handle the same items in the same order, and both choose the third item by the
 * filer's type, so a change to one needs the same change in the other. Equality is derived from
 * the ordering.
 */
#include "xrefservice/records/file_identifier.h"

#include <cstdint>

#include "host/db/dwg_filer.h"

namespace Attachment {

void FileIdentifier::clear() noexcept {
  id_.setNull();
  type_ = boost::none;
}

Korv::ErrorStatus FileIdentifier::dwgOutFields(KrDbDwgFiler* filer) const {
  if (filer == nullptr) {
    return Korv::eInvalidInput;
  }
  std::uint64_t const value = id_.value();
  // The id 0x89ABCDEF01234567 files as 0x01234567, then 0x89ABCDEF, which as a signed item is
  // negative; the casts keep its bits.
  Korv::ErrorStatus status = filer->writeUInt32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  if (status != Korv::eOk) {
    return status;
  }
  status = filer->writeInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(value >> 32)));
  if (status != Korv::eOk) {
    return status;
  }
  // A drawing file keeps only the id: the type is known again from the
  // object the id names when the drawing is read. Copies and undo keep it.
  if (filer->filerType() == KrDb::kFileFiler) {
    return filer->writeBool(false);
  }
  return filer->writeInt32(static_cast<std::int32_t>(FileType()));
}

Korv::ErrorStatus FileIdentifier::dwgInFields(KrDbDwgFiler* filer) {
  if (filer == nullptr) {
    return Korv::eInvalidInput;
  }
  std::uint32_t low = 0;
  Korv::ErrorStatus status = filer->readUInt32(&low);
  if (status != Korv::eOk) {
    return status;
  }
  std::int32_t high = 0;
  status = filer->readInt32(&high);
  if (status != Korv::eOk) {
    return status;
  }
  id_ = KrDbObjectId::fromValue((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
  if (filer->filerType() == KrDb::kFileFiler) {
    bool dropped = false;
    // The value is unused, but the item must be consumed so that the next read starts at the item
    // after it.
    return filer->readBool(&dropped);
  }
  std::int32_t type = 0;
  status = filer->readInt32(&type);
  if (status == Korv::eOk) {
    type_ = static_cast<Attachment::FileType::Enum>(type);
  }
  return status;
}

bool operator<(FileIdentifier const& a, FileIdentifier const& b) {
  if (!a.KrdbObjectId().isNull() && !b.KrdbObjectId().isNull()) {
    return a.KrdbObjectId() < b.KrdbObjectId();
  }
  return static_cast<std::int32_t>(a.FileType()) < static_cast<std::int32_t>(b.FileType());
}

// Both directions are needed: !(a < b) alone also holds when b comes first.
bool operator==(FileIdentifier const& a, FileIdentifier const& b) { return !(a < b) && !(b < a); }

}  // namespace Attachment
