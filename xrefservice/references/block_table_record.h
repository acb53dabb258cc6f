#pragma once

// Accessors of a block table record that the reference handlers use for
// names, saved paths and load status. The id forms open the record for
// read and close it again before they return; a record that cannot be
// opened gives an empty string (or, for Status, kNotAnXref). Nothing here
// throws. Main thread only.

#include <string>

#include "host/db/object_id.h"
#include "host/db/xref_status.h"
#include "xrefservice/export.h"

class KrDbBlockTableRecord;

namespace ZdxUtil::BlockTableRecord {

// The saved path of a reference's block (empty for other blocks and for
// null).
KRX_API std::wstring PathName(const KrDbBlockTableRecord* record);
// Erased records are not opened.
KRX_API std::wstring PathName(const KrDbObjectId& id);
// The record must be open for write (the caller's). The host's status is
// not passed on: a caller that needs to know reads the path back.
KRX_API void SetPathName(KrDbBlockTableRecord& record, const std::wstring& path);

// The block name; empty for null.
KRX_API std::wstring Name(const KrDbBlockTableRecord* record);
KRX_API std::wstring Name(const KrDbObjectId& id, bool openErased);
// Renames the block; the record must be open for write. An unloaded
// reference keeps its name (false, nothing changed); otherwise true
// exactly when the host took the name.
KRX_API bool SetName(KrDbBlockTableRecord& record, const std::wstring& name);

// The record's reference status; kNotAnXref when the id cannot be opened
// (a reference that cannot be reached is no reference to the caller).
KRX_API KrDb::XrefStatus Status(const KrDbObjectId& id);

}  // namespace ZdxUtil::BlockTableRecord
