/*
 * Reads and sets the name, saved path and xref status of block table records. The id forms of the
 * two string getters open the record and pass its pointer on to the pointer form, so a failed open
 * and a null pointer take the same way to an empty string.
 */
#include "xrefservice/references/block_table_record.h"

#include "host/db/block_table_record.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil::BlockTableRecord {

using Detail::ScopedOpen;

std::wstring PathName(const KrDbBlockTableRecord* record) {
  return record != nullptr ? record->pathName() : std::wstring();
}

std::wstring PathName(const KrDbObjectId& id) {
  ScopedOpen<KrDbBlockTableRecord> const record(id, KrDb::kForRead);
  return PathName(record.get());
}

void SetPathName(KrDbBlockTableRecord& record, const std::wstring& path) {
  static_cast<void>(record.setPathName(path.c_str()));
}

std::wstring Name(const KrDbBlockTableRecord* record) {
  std::wstring name;
  // The status can be dropped because name starts out empty.
  if (record != nullptr) static_cast<void>(record->getName(name));
  return name;
}

std::wstring Name(const KrDbObjectId& id, bool openErased) {
  ScopedOpen<KrDbBlockTableRecord> const record(id, KrDb::kForRead, openErased);
  return Name(record.get());
}

bool SetName(KrDbBlockTableRecord& record, const std::wstring& name) {
  // Tested first, so the host is not even asked to rename an unloaded reference.
  if (record.isUnloaded()) return false;
  return record.setName(name.c_str()) == Korv::eOk;
}

KrDb::XrefStatus Status(const KrDbObjectId& id) {
  // Erased records are not opened, so an erased xref also reports kNotAnXref.
  ScopedOpen<KrDbBlockTableRecord> const record(id, KrDb::kForRead);
  return record ? record->xrefStatus() : KrDb::kNotAnXref;
}

}  // namespace ZdxUtil::BlockTableRecord
