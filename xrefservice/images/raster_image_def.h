#pragma once

// One raster image definition, as the module sees it: its file names, and
// finding a definition by the path of its file. Free functions that keep
// no state.

#include <string>

#include "host/db/object_id.h"
#include "host/images/raster_image_def.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_path_index.h"

class KrDbDatabase;

namespace ZdxUtil::RasterImageDef {

using Pointer = ObjectPointer<KrDbRasterImageDef>;

// The active file name when it is not empty, else the source file name.
KRX_API std::wstring FileName(const KrDbRasterImageDef* definition);
// Empty for a null definition.
KRX_API std::wstring ActiveFileName(const KrDbRasterImageDef* definition);
// The same on an opener's object; empty when it has none.
KRX_API std::wstring ActiveFileName(const Pointer& definition);
KRX_API std::wstring SourceFileName(const Pointer& definition);
// Set a name on a definition opened for write; the host's status
// (eNullObjectPointer when the opener has no object).
KRX_API Korv::ErrorStatus SetSourceFileName(Pointer& definition, const std::wstring& name);
KRX_API Korv::ErrorStatus SetActiveFileName(Pointer& definition, const std::wstring& name);
// The first definition of the database's image dictionary, in its order,
// whose FileName is the path; the null id when none is.
KRX_API KrDbObjectId ObjectId(const Util::AbsoluteFilePath& path, const KrDbDatabase* database);
// Every definition of that dictionary by its FileName, found as ObjectId
// finds it, from one walk: for a request that looks up many paths. Empty
// without a dictionary.
KRX_API Util::FilePathIndex ObjectIds(const KrDbDatabase* database);

}  // namespace ZdxUtil::RasterImageDef
