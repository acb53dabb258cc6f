#pragma once

// What the add-in and the reactors need to know of the host's documents and
// files that the host answers only indirectly: whether a file is open as a
// document (read-only, modified), whether the drawing was ever saved,
// whether the host runs with a single document, whether reference editing
// is going on, which folder a drawing belongs to, and which document holds
// a database.
//
// The system-variable reads throw std::range_error ("resbuf.restype is not
// RTSHORT" / "... RTSTR") when the host answers a value of another type; a
// variable that cannot be read counts as 0 or empty. Main thread only.

#include <string>

#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;
class KrDbDatabase;

namespace KrxUtil {

// True when a document is open on the record's file; `readOnly` is then
// whether that document was opened read-only (left untouched otherwise).
KRX_API bool FileIsOpenInGUIReadOnly(const Attachment::FileData& record, bool& readOnly);

// True when a document is open on the file; `saved` becomes false when that
// document has unsaved changes and is never set true (callers preset it).
// The document is made current for the question and the current document
// is put back before the answer.
KRX_API bool FileIsOpenInGUISaved(const Attachment::FileData& record, bool& saved);
KRX_API bool FileIsOpenInGUISaved(const Util::AbsoluteFilePath& path, bool& saved);

// A DBMOD value counts as modified when it has a bit outside the host's
// ignore mask and outside 32 (a change of the view alone).
KRX_API bool isDocModified(short dbmod);
// The same for the current document's DBMOD.
KRX_API bool isDocModified();
// The current drawing was read from or saved to a file (DWGTITLED is 1).
KRX_API bool isDocTitled();

// The document that shows the database, or else the current document (the
// host always has one while a request runs).
KRX_API KrApDocument& GetDocFromDb(const KrDbDatabase& database);
// The document that shows the database; null when none does.
KRX_API KrApDocument* GetDocFromDb(const KrDbDatabase* database);

// The host runs with a single document (SDI is not 0).
KRX_API bool IsSDIMode();

// True while an attached drawing is edited in place: in the document of
// `database` (the current one when null). Editing a block of the drawing
// itself in place is not reference editing.
KRX_API bool IsInRefEditState(const KrDbDatabase* database);

// True when the host's DGN reader module "KrDgnIO.zdx" is loaded or is
// found on the default search path.
KRX_API bool IsDGNPartiallySupported();

// The folder a document's drawing belongs to: for a local copy of a remote
// file, the address's folder with its trailing "/" (`remote` true); for an
// automatic-save file, the document's folder as the host gives it; else the
// folder of the drawing file. Empty for no document or a name without a
// folder.
KRX_API std::wstring GetDrawingFileDirectory(const KrApDocument* document, bool& remote);

}  // namespace KrxUtil
