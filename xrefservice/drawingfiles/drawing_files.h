#pragma once

// Small helpers around drawing files: reading one into a database, telling
// the temporary files the host writes (automatic saves, block writes) and
// saves that go to another file than the drawing's own, converting file
// times, the image file filter text, validating a symbol name, and telling
// whether an object lives in an attached drawing. None throws of its own
// accord: failures come back as false, an empty text or the host's status.

#include <string>

#include "host/db/object_id.h"
#include "host/db/open_mode.h"
#include "host/platform/win_types.h"
#include "host/rx/error_status.h"
#include "host/util/date_time.h"
#include "xrefservice/export.h"

class KrDbDatabase;

namespace ZdxUtil {

// Reads the drawing file into `database`. The headless host reads drawings
// whole and without a password, so the mode, the flag and the password are
// taken for the callers' sake and not passed on.
KRX_API Korv::ErrorStatus readDwgFile(KrDbDatabase& database, std::wstring const& fileName, KrDb::OpenMode mode,
                                      bool allowCpConversion, std::wstring const& password);

// A temporary block-write file of the host: "A$C....dwg", in any case.
KRX_API bool IsWblockFile(const wchar_t* fileName);
// An automatic save: the extension ".sv$", in any case.
KRX_API bool IsAutoSave(const wchar_t* fileName);
// The save goes to another file than the drawing's own (compared without
// regard to case); false for a database without a file name.
KRX_API bool IsSaveToTemp(KrDbDatabase* database, const wchar_t* fileName);

// The same instant in the local time zone.
KRX_API SYSTEMTIME UtcToLocalSysTime(Util::DateTime const& time);

// The host imaging services' file filter text; empty when there are none.
KRX_API std::wstring GetImageFilterString();

// Whether the host accepts `name` as a symbol name (a '|' is refused).
KRX_API bool ValidateSymbolNames(std::wstring const& name);

// Whether the object lives in a drawing of the current drawing's reference
// graph, when that graph has references at all.
KRX_API bool IsObjectInXref(const KrDbDatabase* hostDatabase, KrDbObjectId const& id);

}  // namespace ZdxUtil

namespace krdb {

// The preview image stored in the drawing file: a new bitmap (and palette,
// null for a true-colour preview) that the caller frees with DeleteObject.
// False when the file has none or cannot be read.
KRX_API bool GetPreviewBitmapFromDwg(std::wstring const& fileName, HBITMAP& bitmap, HPALETTE& palette);

}  // namespace krdb
