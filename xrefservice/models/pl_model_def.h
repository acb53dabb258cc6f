#pragma once

// The handlers of one model-review model definition (KrDbPellanoModelDef,
// host/models/pellano_model_def.h): its file name, finding it by path, its
// display name, reload, unload and detach. Unload, detach and the list
// reload carry the change on to the model references that show the
// definition, wherever in the drawing they lie (ApplyToModelReferences).
//
// Definitions and references are opened through ZdxUtil::ObjectPointer, so
// one already open elsewhere (for write inside a command, say) is reached
// through the document's transaction. Statuses only; nothing here throws on
// a host failure. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data_status.h"

class KrDbDatabase;
class KrDbPellanoModel;
class KrDbPellanoModelDef;

namespace Attachment {
class FileData;
}
namespace Util {
class AbsoluteFilePath;
}

namespace ZdxUtil::PLModelDef {

// Called with a model reference open for write.
using ModelFunction = std::function<void(KrDbPellanoModel*)>;

// Marks the reference modified (recorded for undo, its reactors told), so
// that what shows it is drawn again.
KRX_API void MarkModified(KrDbPellanoModel* reference);
// Erases the reference.
KRX_API void Erase(KrDbPellanoModel* reference);

// The definition's active file name when it has one; else its saved name
// when the definition is erased, or when that name is a URL or rooted;
// else the active name asked again (empty for a live definition with a
// relative or empty saved name that the host did not find).
KRX_API std::wstring FileName(KrDbPellanoModelDef const* definition);

// The definition in the model dictionary of `database` whose FileName is
// the path; null when none is.
KRX_API KrDbObjectId ObjectId(Util::AbsoluteFilePath const& path, KrDbDatabase* database);

// The model's key, preceded for a definition inside an attached drawing by
// that drawing's block name and '|' (the bar also when the block's name
// cannot be read).
KRX_API std::wstring DisplayName(KrDbObjectId const& xrefBlockId, KrDbObjectId const& definitionId);
// The display name of the definition found by path in `database`, looked
// for in every drawing of its reference graph; empty when none is found.
KRX_API std::wstring DisplayName(Util::AbsoluteFilePath const& path, KrDbDatabase* database);

// Unloads a loaded definition (that status not looked at), then loads it:
// the load's status. A load that throws gives eModelFileUnreadable. The
// definition is open for write. No model reference is touched.
KRX_API Korv::ErrorStatus Reload(KrDbPellanoModelDef* definition);
// The same by id: the open status when it cannot be opened for write, 34
// for a zombie.
KRX_API Korv::ErrorStatus Reload(KrDbObjectId const& id);
// The list reload: one status per record in `statuses`, records refreshed
// in place (display name, full name; cleared when the definition cannot be
// reached or lies in an attached drawing that is not loaded, status 3
// then, which does not count as a failure). After each definition reloaded
// its references are marked modified. The first failure is the result.
KRX_API Korv::ErrorStatus Reload(std::vector<Attachment::FileData>& records,
                                 std::vector<Korv::ErrorStatus>& statuses);

// Calls `function` on every model reference of the definition's drawing
// that shows it, in every block (model space, layouts, block definitions),
// each opened for write for the call. References that cannot be reached or
// upgraded are passed over. 124 for an id without a database, 16 without
// a block table, the open status of the block table, eInvalidInput for an
// empty function; otherwise eOk.
KRX_API Korv::ErrorStatus ApplyToModelReferences(KrDbObjectId const& definitionId, ModelFunction const& function);

// Unloads the definition and marks its references modified: 16 for a null
// id, the open status when it cannot be opened for write, else eOk.
KRX_API Korv::ErrorStatus Unload(KrDbObjectId const& id);
// Erases every reference of the definition, then the definition: 16 for a
// null id; the open status when the definition cannot be reached (its
// references are erased all the same); else eOk.
KRX_API Korv::ErrorStatus Detach(KrDbObjectId const& id);

// True when the id names a zombie: an object whose class (here the model
// classes, while their module is not loaded) is not registered. Such an
// object is never opened as a definition.
KRX_API bool IsZombie(KrDbObjectId const& id);

// The repository status of the definition: Unreferenced (7) when it cannot
// be reached, is a zombie or no reference shows it; Loaded (1) or Unloaded
// (2) when its file is found; NotFound (5) when it is not.
KRX_API Coffra::FileDataStatus::Value Status(KrDbObjectId const& id);
// Fills a model record from its definition: file type PLModel, full name
// (FileName, when not empty), display name and status. False when the
// record's id names no reachable definition (the record keeps its id).
KRX_API bool GetFileData(Attachment::FileData& record);

}  // namespace ZdxUtil::PLModelDef
