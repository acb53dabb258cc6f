#pragma once

// Load state and display names of raster images, and the list reload that
// the reload request hands image records to. Free functions that keep no
// state; every definition they open is released on every path.
//
// The display name of an image is its key in the image dictionary, preceded
// by the attached drawing's block name and "|" when the definition lives in
// an attached drawing ("SitePlan|Scan").

#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;
class KrDbRasterImageDef;

namespace ZdxUtil::RasterImage {

// Status of a record whose definition lives in an attached drawing that is
// not resolved (unloaded, not found): the record is cleared and the list's
// overall result is not changed by it.
inline constexpr Korv::ErrorStatus kUnresolvedParent = static_cast<Korv::ErrorStatus>(3);

// On a definition the caller has open for write.
KRX_API Korv::ErrorStatus Unload(KrDbRasterImageDef* definition);
// Unloads first when loaded (that status is not looked at), then loads.
KRX_API Korv::ErrorStatus Reload(KrDbRasterImageDef* definition);
// Open the definition for write (through the document's transaction when
// it is open elsewhere); the open's status when it does not open.
KRX_API Korv::ErrorStatus Unload(const KrDbObjectId& id);
KRX_API Korv::ErrorStatus Reload(const KrDbObjectId& id);
// The record's id, or when null the definition found by its path.
KRX_API Korv::ErrorStatus Unload(const KrDbDatabase* database, const Attachment::FileData& record);
KRX_API Korv::ErrorStatus Reload(const KrDbDatabase* database, const Attachment::FileData& record);

// Reloads every record's definition, in order, changing the records in
// place: `statuses` ends with one status per record, in record order; the
// result is the first failing status (kUnresolvedParent excepted), eOk when
// none failed. A record whose definition does not open is cleared and
// carries the open's status.
KRX_API Korv::ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<Korv::ErrorStatus>& statuses);

// The source file name (as the drawing saved it) of the definition found by
// path; empty when none is found or it does not open.
KRX_API std::wstring SavedPath(const Util::AbsoluteFilePath& path, const KrDbDatabase* database);
// "Block|Key" for a definition in an attached drawing (the block's name,
// empty when it does not open, and the bar), "Key" with a null block id.
KRX_API std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId);
// The display name of the definition found by path, looked up through the
// drawing's attached drawings; empty when none is found.
KRX_API std::wstring DisplayName(const Util::AbsoluteFilePath& path, const KrDbDatabase* database);

}  // namespace ZdxUtil::RasterImage
