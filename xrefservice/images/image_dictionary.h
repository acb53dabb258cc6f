#pragma once

// The image dictionary of a drawing, as the module sees it: whether there
// is one, its entries' names, renaming an entry, and its entries as image
// records. Free functions that keep no state; every object they open is
// closed on every path.

#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;
class KrDbDictionary;

namespace ZdxUtil::ImageDictionary {

// True when the database has an image dictionary.
KRX_API bool Exists(const KrDbDatabase* database);
// The image dictionary opened for read, or null when there is none or it
// does not open. The caller closes it.
KRX_API KrDbDictionary* Get(const KrDbDatabase* database);
// The key of `id` in the image dictionary of the id's own database; empty
// when there is no dictionary or the id is not in it.
KRX_API std::wstring NameAt(const KrDbObjectId& id);
// Renames an entry of the image dictionary of the host's working database
// (made first when it has none). False when the dictionary cannot be made
// or opened, or the host refuses the rename.
KRX_API bool SetName(std::wstring oldName, std::wstring newName);
// The dictionary's entries in its order, as image records (object id and
// type only); entries that do not open are left out. eNullObjectId (16)
// without a dictionary, the open's status when it does not open; the
// vector is emptied first in every case.
KRX_API Korv::ErrorStatus getDefinitions(const KrDbDatabase* database, std::vector<Attachment::FileData>& records);

}  // namespace ZdxUtil::ImageDictionary
