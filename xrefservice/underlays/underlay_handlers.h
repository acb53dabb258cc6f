#pragma once

// The underlay handlers: the per-class dictionaries of DWF, DGN and PDF
// underlay definitions (UnderlayDictionary), one definition found by path
// and its file name (UnderlayDef), and load state, display names and the
// entities that show a definition (UnderlayRef). Free functions that keep
// no state; every definition or dictionary they open is closed again on
// every path. Failures are statuses, empty strings, null ids or false;
// nothing here throws. Main thread only.
//
// A kind is named by its dictionary key (KrDbUnderlayDefinition::
// dictionaryKey of KrDbDwfDefinition, KrDbDgnDefinition or
// KrDbPdfDefinition). A record is turned back into a key by its file type:
// DwfUnderlay gives the DWF key, DgnUnderlay the DGN key, anything else
// (PdfUnderlay, or no type) the PDF key.

#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/rx/error_status.h"
#include "host/util/kr_string.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/records/file_path_index.h"

class KrDbDatabase;
class KrDbUnderlayDefinition;

namespace ZdxUtil {

// Statuses of their own: 15 a null definition, 16 a null id, 506 no host
// application services or no database.
inline constexpr Korv::ErrorStatus kUnderlayNullDefinition = static_cast<Korv::ErrorStatus>(15);
inline constexpr Korv::ErrorStatus kUnderlayNullId = static_cast<Korv::ErrorStatus>(16);
inline constexpr Korv::ErrorStatus kUnderlayNoHost = static_cast<Korv::ErrorStatus>(506);

namespace UnderlayDictionary {

// The class dictionary's id in the named-objects dictionary; null for an
// empty key, a named-objects dictionary that does not open, or no entry.
KRX_API KrDbObjectId GetDictId(const KrString& key, const KrDbDatabase* database);
// Whether the class dictionary of `database` (the id's own when null) holds
// the id. False for a null id, an empty key, no database, or a dictionary
// that does not open.
KRX_API bool Has(const KrString& key, const KrDbObjectId& id, const KrDbDatabase* database);
// Renames an entry of the class dictionary (opened for write directly; a
// missing dictionary is not made). The host decides which names it takes.
KRX_API bool SetName(const KrDbDatabase* database, const KrString& key, const std::wstring& oldName,
                     const std::wstring& newName);
// Every entry of the DWF, DGN and PDF dictionaries, in that order and each
// in its dictionary's order, as records of id and file type. eOk also when
// there is no dictionary; 506 for no database; the open status of a
// named-objects dictionary that does not open.
KRX_API Korv::ErrorStatus getDefinitions(const KrDbDatabase* database, std::vector<Attachment::FileData>& records);

}  // namespace UnderlayDictionary

namespace UnderlayDef {

// The first definition of the class dictionary whose FileName equals the
// path (the record path equality); null when none.
KRX_API KrDbObjectId ObjectId(const KrString& key, const Util::AbsoluteFilePath& path, const KrDbDatabase* database);
// Every definition of the class dictionary by its FileName, found as the
// look-up above finds it, from one walk: for a request that looks up many
// paths. Empty without a dictionary.
KRX_API Util::FilePathIndex ObjectIds(const KrString& key, const KrDbDatabase* database);
// The same with a saved name that is neither a URL nor rooted taken
// against `baseFolder` first.
KRX_API KrDbObjectId ObjectId(const KrString& key, const KrDbDatabase* database, const std::wstring& path,
                              const std::wstring& baseFolder);
// The active file name, or the source file name when the host gives no
// active one; empty for null. An active name given but empty stays empty.
KRX_API std::wstring FileName(const KrDbUnderlayDefinition* definition);
// The caller has the definition open for write.
KRX_API Korv::ErrorStatus SetSourceFileName(KrDbUnderlayDefinition* definition, const std::wstring& name);

}  // namespace UnderlayDef

namespace UnderlayRef {

// The key of the definition's class dictionary, after the xref block's
// name and "|" for a definition of an attached drawing.
KRX_API std::wstring DisplayName(const KrString& key, const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId);
// The xref block's name and "|", then the path's file name without
// extension, " - " and the definition's item name.
KRX_API std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const Util::AbsoluteFilePath& path,
                                 const KrDbObjectId& definitionId);
// The definition found by path in `database`, named by key as seen from
// the drawing of the reference graph that holds it.
KRX_API std::wstring DisplayName(const KrString& key, const Util::AbsoluteFilePath& path, const KrDbDatabase* database);

// Unloads first when `force` is set or the definition is loaded, loads,
// and brings whatever shows the definition up to date (references, the
// blocks that hold them, and the attached drawing's instances when the
// definition lives in one). An exception out of the host's load is
// dropped. The caller has the definition open for write.
KRX_API Korv::ErrorStatus Reload(KrDbUnderlayDefinition* definition, bool force);
KRX_API Korv::ErrorStatus Reload(const KrDbObjectId& id);
// The list reload: one status per record, in record order; the first
// failure is the result. A definition that does not open clears its
// record; one inside an attached drawing that is not resolved clears its
// record with status 3, which does not count as a failure.
KRX_API Korv::ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<Korv::ErrorStatus>& statuses);

KRX_API Korv::ErrorStatus Unload(const KrDbObjectId& id);
KRX_API Korv::ErrorStatus Unload(const KrDbDatabase* database, const Attachment::FileData& record);

KRX_API Korv::ErrorStatus getEntities(const KrDbUnderlayDefinition* definition, KrDbObjectIdArray& entities);
// 0 also when the host cannot list the entities.
KRX_API int getEntityCount(const KrDbUnderlayDefinition* definition);
// Marks modified the block references that show the definition's
// references from blocks other than layouts (what a load refreshes first).
KRX_API void MarkShowingBlockReferences(const KrDbUnderlayDefinition* definition);

// The key of the kind a record names (see above).
KRX_API KrString KeyOf(const Attachment::FileData& record);

}  // namespace UnderlayRef

}  // namespace ZdxUtil
