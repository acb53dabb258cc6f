#pragma once

// The full path of the file behind an attached drawing, worked out the
// same way everywhere in the module, and the paths of databases.
//
// GetXrefPath answers, from the point of view of `hostDatabase` (the
// top-level drawing; the record may be its own or one of a drawing loaded
// inside it), the first of:
//   1. the path where the host found the reference's loaded database;
//   2. for a record of a nested drawing: the same for the host drawing's
//      own record of that block name, when that one is loaded;
//   3. the saved path, when it is a URL or rooted (path_kind.h);
//   4. (the folder: `prefix` when given, else the host's DWGPREFIX; the
//      folder's parent when it names one, so "D:\work\" means D:\work)
//   5. for a record of a nested drawing and no prefix given: the host
//      drawing's same-named record's saved path, when that is a URL or
//      rooted;
//   6. a drive-relative saved path joined to the folder's drive root;
//   7. a relative saved path combined with the folder, every "\..\" that
//      climbs above the root reduced to "\".
// Steps 1 and 2 are skipped when `savedPathsOnly` is set (module code
// passes false). Nothing opened here stays open after the call, whatever
// way it ends.
//
// Throws std::range_error ("resbuf.restype is not RTSTR") when the host
// answers DWGPREFIX with a value that is not a string; any other failure to
// read DWGPREFIX leaves the folder empty. Main thread only.

#include <string>

#include "host/db/object_id.h"
#include "xrefservice/export.h"

class KrDbBlockTableRecord;
class KrDbDatabase;

namespace ZdxUtil {

// An empty string for a null record.
KRX_API std::wstring GetXrefPath(const KrDbDatabase& hostDatabase, const KrDbBlockTableRecord* record,
                                 const std::wstring* prefix, bool savedPathsOnly);
// Opens the record for read (erased ones too when `openErased`) and
// resolves it as above with no prefix; empty when it cannot be opened.
KRX_API std::wstring GetXrefPath(const KrDbDatabase& hostDatabase, const KrDbObjectId& recordId, bool openErased);

// The database's file name; empty when it has none.
KRX_API std::wstring GetDatabasePath(const KrDbDatabase& database);

}  // namespace ZdxUtil

namespace krdb {

// Where the host found and read a loaded reference database (for a host
// drawing, the file it was opened from); empty for a database not read
// from a file.
KRX_API std::wstring OriginalXrefFullPathFor(const KrDbDatabase& database);

}  // namespace krdb
