/*
 * Moves single values through a KrDbDwgFiler, answering a null filer with a status and assigning
 * the caller's variable only after every part was read. Reader and writer must keep the same order
 * of items.
 */
#include "xrefservice/termmap/filer_items.h"

#include "host/db/dwg_filer.h"

namespace krdb {

Korv::ErrorStatus writeItem(KrDbDwgFiler* filer, std::wstring const& value) {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  return filer->writeWideString(value);
}

Korv::ErrorStatus readItem(KrDbDwgFiler* filer, std::wstring& value) {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  // The host's filer reads into a string of its own: no buffer to free.
  std::wstring read;
  Korv::ErrorStatus const status = filer->readWideString(&read);
  if (status == Korv::eOk) value = std::move(read);
  return status;
}

Korv::ErrorStatus writeItem(KrDbDwgFiler* filer, std::int64_t value) {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  // Split as unsigned so that the sign takes no part in the mask and shift: -1 becomes low
  // 0xffffffff and high 0xffffffff, the latter filed as -1.
  auto const bits = static_cast<std::uint64_t>(value);
  Korv::ErrorStatus const low = filer->writeUInt32(static_cast<std::uint32_t>(bits & 0xffffffffu));
  if (low != Korv::eOk) return low;
  return filer->writeInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
}

Korv::ErrorStatus readItem(KrDbDwgFiler* filer, std::int64_t& value) {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  std::uint32_t low = 0;
  if (Korv::ErrorStatus const status = filer->readUInt32(&low); status != Korv::eOk) return status;
  std::int32_t high = 0;
  if (Korv::ErrorStatus const status = filer->readInt32(&high); status != Korv::eOk) return status;
  // The high half is made unsigned before the shift, so no negative value is shifted: high -1 and
  // low 0 give 0xffffffff00000000, which is -0x100000000.
  std::uint64_t const bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low;
  value = static_cast<std::int64_t>(bits);
  return Korv::eOk;
}

}  // namespace krdb
