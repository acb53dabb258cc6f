#pragma once

// The model dictionary of a drawing, where the host keeps one
// KrDbPellanoModelDef per attached model-review file (its factory is
// PellanoModelDefFactory). Unlike the other kinds' dictionaries, a look-up
// through Get makes the dictionary when the drawing has none, so every
// look-up below (NameAt, PLModelDef::ObjectId, both display names) can
// leave a new, empty dictionary behind.

#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbDatabase;
class KrDbDictionary;

namespace Attachment {
class FileData;
}

namespace ZdxUtil::PLModelDictionary {

// The dictionary of `database`, opened for read (made first when missing);
// null when it cannot be made or opened. The caller closes it.
KRX_API KrDbDictionary* Get(KrDbDatabase* database);

// The key of the definition in the model dictionary of its own database;
// empty when it is not in it.
KRX_API std::wstring NameAt(KrDbObjectId const& id);

// Renames an entry of the model dictionary of the factory's choice of
// drawing (the host's working database), made first when missing: true
// when the host's rename succeeded.
KRX_API bool SetName(std::wstring const& oldName, std::wstring const& newName);

// Lists the dictionary's entries as model records (object id and file type
// PLModel, nothing else), in dictionary order, without making a missing
// dictionary: 16 then, with `records` empty; the open status when it does
// not open.
KRX_API Korv::ErrorStatus getDefinitions(KrDbDatabase* database, std::vector<Attachment::FileData>& records);

}  // namespace ZdxUtil::PLModelDictionary
