#pragma once

// Data links as the module sees them: a link of the drawing's data-link
// manager turned into a file record (its source file, its name as display
// name, whether the file changed since the link was last updated), and the
// operations on it: paths, name, update, detach.
//
// A record's status follows the link's source file: "unresolved" when the
// link names no file that a local path stands for, "not found" when no
// file is there, "unreferenced" when no table shows the link, "needs
// reload" when the file's last-write time differs from the date the link
// recorded at its last update, else "loaded".
//
// Every function that takes an id opens the link itself and closes it on
// every path; nothing throws.

#include <string>
#include <vector>

#include "host/datalinks/data_link.h"
#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;

namespace ZdxUtil::DataLink {

// The adapter of links that the host's data-extraction feature makes.
inline constexpr const wchar_t* kDataExtractionAdapterId = KrDbDataLink::kDataExtractionAdapterId;

// Fills the record's type (DataExtractionLink or DataLink) and then its
// status and names (GetFileStatus). False for a null link, the record
// unchanged.
KRX_API bool GetFileData(KrDbDataLink const* link, Attachment::FileData& record);
// Fills the record's status, names and memory state from the link's
// source file (see the head of the file). False for a null link or a
// source that cannot be looked up (the record unchanged), and for a link
// without a name (the status is set, nothing else).
KRX_API bool GetFileStatus(KrDbDataLink const* link, Attachment::FileData& record);
// Whether the adapter is the data-extraction adapter (case ignored).
KRX_API bool IsDataExtraction(KrDbDataLink const* link);
// Whether lists of references show the link: an anonymous link only when
// it is a data-extraction link.
KRX_API bool IsIncludedDataLink(KrDbDataLink const* link);

// The link's source file (context kDataLinkSourceFile) or saved path
// (kDataLinkSavedSourceFile) into `path`; `path` is left as it was when
// the link gives none. Answers the host's status (the open's, or that of
// KrDbDataLink::getSourceFiles).
KRX_API Korv::ErrorStatus GetFilePath(KrDbObjectId id, std::wstring& path);
KRX_API Korv::ErrorStatus GetFilePath(KrDbDataLink const* link, KrDb::DataLinkGetSourceContext context,
                                      std::wstring& path);
KRX_API Korv::ErrorStatus GetSavedFilePath(KrDbObjectId id, std::wstring& path);

KRX_API Korv::ErrorStatus SetName(KrDbObjectId id, std::wstring const& name);
// Repaths to the full path; a saved path that is neither a URL nor rooted
// is then stored as the link's relative saved path.
KRX_API Korv::ErrorStatus SetFilePath(KrDbObjectId id, std::wstring const& savedPath, std::wstring const& fullPath);
KRX_API Korv::ErrorStatus UpdateDataLink(KrDbObjectId id, KrDb::UpdateDirection direction, KrDb::UpdateOption option);
// Unlinks the link's tables, takes it out of the working database's
// manager and erases it. 16 for a null id, 15 without a working database
// or manager, 138 for a link of another database (an attached drawing's).
KRX_API Korv::ErrorStatus DetachDataLink(KrDbObjectId id);

// The link's targets that are tables (or anything but linked table data
// and ids that name nothing).
KRX_API int ReferenceCount(KrDbDataLink const* link);

// The records of the drawing's data links that lists show (anonymous
// links other than data-extraction links are left out), each with its id,
// type, status and names; the links of `database`'s manager in their
// order. Empty for a null database.
KRX_API std::vector<Attachment::FileData> CollectDataLinks(KrDbDatabase* database);

// False when `database` is a drawing no document shows (an attached
// drawing's) that keeps no data link dictionary, asked without making its
// data link manager: such a drawing has no links, and a manager made for
// each drawing of a project to say so costs a manager and a reactor on the
// drawing each. True otherwise (a document's drawing, whose manager is made
// when the module attaches its reactors, or one whose named objects cannot
// be read now).
KRX_API bool MayHoldDataLinks(KrDbDatabase const* database);

}  // namespace ZdxUtil::DataLink
