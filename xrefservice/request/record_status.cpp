/*
 * Works out a record's load status and its in-memory and modified flags. RecordStatus picks a step
 * by file type; most steps open the host object for reading, test it in a fixed order and write
 * the result into the record. The steps for images, underlays, point clouds and models begin with
 * both flags false and normally end in FinishDefinition, which derives in-memory from the status
 * just set. The step for attached drawings also asks two walks over the graph whether anything
 * alive still attaches the drawing.
 */
#include "xrefservice/request/record_status.h"

#include <set>
#include <vector>

#include "host/app/dynamic_linker.h"
#include "host/app/system_registry.h"
#include "host/datalinks/data_link.h"
#include "host/db/block_table_record.h"
#include "host/db/object.h"
#include "host/db/xref_graph_node.h"
#include "host/images/raster_image_def.h"
#include "host/models/pellano_model_def.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/underlay_definition.h"
#include "host/util/file.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/mechanical_bridge/mechanical_bridge.h"
#include "xrefservice/records/file_data_status_mapping.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/state/document_queries.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Request {

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Status = Coffra::FileDataStatus;

// Keep a stored UnreferencedInUnresolvedTree, else Unreferenced.
void SetUnreferenced(FileData& record) { record.SetFileDataStatus(Status::Unreferenced); }

// Run before the object is opened, so a step that returns early leaves both flags false, not as an
// earlier request stored them.
void NotInMemory(FileData& record) {
  record.GetFileDataInfo().inMemory = false;
  record.GetFileDataInfo().modified = false;
}

// The end of every definition kind's step: option 14, then in-memory from
// the status (Loaded alone; UnreferencedNotFound reads as Unreferenced).
void FinishDefinition(FileData& record, int option) {
  // Writes the field itself and comes before the in-memory test, so option 14 turns even a Loaded
  // record into UnreferencedInUnresolvedTree with in-memory false.
  if (option == kStatusOptionInUnresolvedTree) {
    record.GetFileDataInfo().status = Status::UnreferencedInUnresolvedTree;
  }
  record.GetFileDataInfo().inMemory = record.FileDataStatus() == Status::Loaded;
}

template <typename T>
bool Opened(ZdxUtil::ObjectPointer<T> const& definition) {
  return definition.hasObject() && !KrDbImpObject::isAZombie(definition.object());
}

// With an id, the status comes from the block and the graph, and in-memory from the block's
// database or a lock; a block that cannot be opened keeps the stored status. Without an id the
// file path decides: not open gives Unreferenced, open and unsaved sets both flags, open and saved
// keeps the stored status.
void XrefStatus(FileData& record, KrDbXrefGraph const& graph, int option) {
  KrDbObjectId const id = record.KrdbObjectId();
  bool foundDatabase = false;
  if (!id.isNull()) {
    ZdxUtil::Detail::ScopedOpen<KrDbBlockTableRecord> const block(id, KrDb::kForRead);
    if (block) {
      foundDatabase = block->xrefDatabase(false) != nullptr;
      // The first match wins: a failed read, dead parents, detachment, then the block's own
      // status. Take a resolved drawing whose one parent is unloaded: it gets
      // UnreferencedInUnresolvedTree, but option 2 turns the second test off, so it falls through
      // to IsDetached and becomes Unreferenced.
      KrDbXrefGraphNode const* const node = graph.xrefNode(id);
      if (node != nullptr && node->xrefReadSubstatus() != Korv::eOk) {
        record.SetFileDataStatus(Attachment::GetFileDataStatus(*node));
      } else if (HasOnlyDeadParents(id, graph, option)) {
        record.SetFileDataStatus(Status::UnreferencedInUnresolvedTree);
      } else if (IsDetached(id, graph)) {
        SetUnreferenced(record);
      } else {
        record.SetFileDataStatus(Attachment::GetFileDataStatus(block->xrefStatus()));
      }
    }
  } else {
    bool saved = true;
    if (!KrxUtil::FileIsOpenInGUISaved(record.AbsoluteFilePath(), saved)) {
      SetUnreferenced(record);
    } else if (!saved) {
      record.GetFileDataInfo().inMemory = true;
      record.GetFileDataInfo().modified = true;
      return;
    }
  }
  record.GetFileDataInfo().inMemory = foundDatabase;
  if (!id.isNull()) {
    bool const locked = HasLock(&id);
    record.GetFileDataInfo().modified = locked;
    if (locked) record.GetFileDataInfo().inMemory = true;
  } else {
    record.GetFileDataInfo().modified = false;
  }
}

void ImageStatus(FileData& record, int option) {
  if (!krrxServiceIsRegistered(L"ISM")) krrxLoadModule(L"krismobj25.zdx", true, false);
  NotInMemory(record);
  ZdxUtil::ObjectPointer<KrDbRasterImageDef> const definition(record.KrdbObjectId(), KrDb::kForRead);
  if (!Opened(definition)) return SetUnreferenced(record);
  KrDbRasterImageDef const& image = *definition.object();
  if (image.imageModified()) {
    record.GetFileDataInfo().modified = true;
    record.GetFileDataInfo().inMemory = true;
  }
  // A null name becomes an empty string here, since building a std::wstring from a null pointer is
  // undefined.
  std::wstring const active = image.activeFileName() != nullptr ? image.activeFileName() : L"";
  // Entities are counted first, so a loaded image without any is not Loaded. With 3 entities, not
  // loaded, an active name and an empty search result, the status is UnloadedNotFound; with 0
  // entities and a name it is Unreferenced.
  if (image.entityCount() != 0) {
    if (image.isLoaded()) {
      record.SetFileDataStatus(Status::Loaded);
    } else if (active.empty()) {
      record.SetFileDataStatus(Status::NotFound);
    } else {
      record.SetFileDataStatus(image.searchForActivePath().empty() ? Status::UnloadedNotFound : Status::Unloaded);
    }
  } else if (!active.empty()) {
    SetUnreferenced(record);
  } else {
    record.SetFileDataStatus(Status::UnreferencedNotFound);
  }
  FinishDefinition(record, option);
}

void UnderlayStatus(FileData& record, int option, bool dgnPartiallySupported) {
  NotInMemory(record);
  ZdxUtil::ObjectPointer<KrDbUnderlayDefinition> const definition(record.KrdbObjectId(), KrDb::kForRead);
  if (!Opened(definition)) return SetUnreferenced(record);
  // Returns before the entity count and FinishDefinition, so a DGN underlay without support is
  // Unresolved even when loaded or under option 14.
  if (record.FileType() == FileType::DgnUnderlay && !dgnPartiallySupported) {
    record.SetFileDataStatus(Status::Unresolved);
    return;
  }
  KrDbUnderlayDefinition const& underlay = *definition.object();
  bool const entities = ZdxUtil::UnderlayRef::getEntityCount(&underlay) != 0;
  if (!entities) {
    SetUnreferenced(record);
  } else if (underlay.isLoaded()) {
    record.SetFileDataStatus(Status::Loaded);
  } else {
    KrString active;
    static_cast<void>(underlay.getActiveFileName(active));
    std::wstring const& file = active.str();
    if (file.empty()) {
      record.SetFileDataStatus(Status::NotFound);
    } else {
      // The host's path-access cache answers whether the file can be
      // reached; the headless host asks the disk.
      record.SetFileDataStatus(Util::File::Exists(file) ? Status::Unloaded : Status::UnloadedNotFound);
    }
  }
  FinishDefinition(record, option);
}

// One body for both point cloud definition types, which must offer entityCount, isLoaded and
// activeFileName. The file is not looked for: a non-empty name gives Unloaded, a null or empty one
// NotFound.
template <typename Definition>
void PointCloudStatus(FileData& record, int option) {
  NotInMemory(record);
  ZdxUtil::ObjectPointer<Definition> const definition(record.KrdbObjectId(), KrDb::kForRead);
  if (!Opened(definition)) return SetUnreferenced(record);
  Definition const& cloud = *definition.object();
  if (cloud.entityCount() == 0) {
    SetUnreferenced(record);
  } else if (cloud.isLoaded()) {
    record.SetFileDataStatus(Status::Loaded);
  } else {
    bool const named = cloud.activeFileName() != nullptr && *cloud.activeFileName() != L'\0';
    record.SetFileDataStatus(named ? Status::Unloaded : Status::NotFound);
  }
  FinishDefinition(record, option);
}

void ModelStatus(FileData& record, int option) {
  NotInMemory(record);
  ZdxUtil::ObjectPointer<KrDbPellanoModelDef> const definition(record.KrdbObjectId(), KrDb::kForRead);
  if (!Opened(definition)) return SetUnreferenced(record);
  KrDbPellanoModelDef const& model = *definition.object();
  // The file is asked about before the load state, so a model with entities whose file is not
  // found is NotFound, and thus not in memory, whatever isLoaded says.
  if (model.entityCount() == 0) {
    SetUnreferenced(record);
  } else if (model.isFileFound()) {
    record.SetFileDataStatus(model.isLoaded() ? Status::Loaded : Status::Unloaded);
  } else {
    record.SetFileDataStatus(Status::NotFound);
  }
  FinishDefinition(record, option);
}

// Has no Unreferenced fallback and takes no option: if the link cannot be opened, both flags are
// false and the stored status stays.
void DataLinkStatus(FileData& record) {
  NotInMemory(record);
  ZdxUtil::Detail::ScopedOpen<KrDbDataLink> const link(record.KrdbObjectId(), KrDb::kForRead);
  if (link) ZdxUtil::DataLink::GetFileData(link.get(), record);
}

// The drawings that attach `id`'s node. Both walks climb through parents
// and stop at a node already met, which the mechanical vertical's graphs
// (that keep their cycles) would otherwise revisit without end. Each answer
// holds only when a test holds at every node the climb meets, so the climb
// keeps its own list of nodes to visit: a graph's paths can be as long as
// it has drawings (each attaching the next, all attached by the top one),
// deeper than the call stack goes.

// True when every parent of `id`'s node, climbing through unreferenced
// ones, is unloaded, not found or unresolved.
bool OnlyDeadParents(KrDbObjectId const& id, KrDbXrefGraph const& graph, int option) {
  if (option == kStatusOptionNoDeadParents) return false;
  std::set<KrDbObjectId> seen;
  std::vector<KrDbObjectId> pending{id};
  while (!pending.empty()) {
    KrDbObjectId const next = pending.back();
    pending.pop_back();
    KrDbXrefGraphNode const* const node = graph.xrefNode(next);
    // Nothing above such a node can be dead, so the answer is no. An unreferenced parent reached
    // on the way falls under this too: a chain that ends at an unattached drawing fails the test.
    if (node == nullptr || node->numIn() == 0) return false;
    // Without this, two unreferenced drawings that attach each other would be queued forever.
    // Meeting a node again says nothing against the answer, so such a pair alone gives true.
    if (!seen.insert(next).second) continue;
    for (KrDbXrefGraphNode const* parent : node->incoming()) {
      if (parent == nullptr) continue;
      if (parent->btrId().isNull()) return false;
      switch (parent->xrefStatus()) {
        case KrDb::kUnloaded:
        case KrDb::kFileNotFound:
        case KrDb::kUnresolved:
          continue;
        case KrDb::kUnreferenced:
          // An unreferenced parent is judged by its own parents. If a drawing is attached by an
          // unreferenced one, and that by an unloaded one, the walk queues the first parent,
          // passes the second and answers true; were the second resolved, it would answer false.
          pending.push_back(parent->btrId());
          continue;
        default:
          return false;
      }
    }
  }
  return true;
}

// True when no chain of loaded parents leads from `id`'s node to the top
// drawing.
bool Detached(KrDbObjectId const& id, KrDbXrefGraph const& graph) {
  std::set<KrDbObjectId> seen;
  std::vector<KrDbObjectId> pending{id};
  while (!pending.empty()) {
    KrDbObjectId const next = pending.back();
    pending.pop_back();
    KrDbXrefGraphNode const* const node = graph.xrefNode(next);
    if (node == nullptr) continue;
    // Parents are queued only when resolved, so the not-found test matters for the starting node:
    // a drawing whose file is missing is not called detached, and XrefStatus gives it its own
    // status.
    if (node->xrefStatus() == KrDb::kNotAnXref || node->xrefStatus() == KrDb::kFileNotFound) return false;
    if (node->numIn() == 0) continue;
    if (!seen.insert(next).second) continue;
    for (KrDbXrefGraphNode const* parent : node->incoming()) {
      if (parent == nullptr) continue;
      // With a resolved parent attached by the root, the parent is queued and the root then
      // answers false. With that parent unloaded, nothing is queued, the list runs out and the
      // drawing is detached.
      if (parent == graph.rootNode()) return false;
      if (parent->xrefStatus() == KrDb::kNotAnXref) return false;
      if (parent->xrefStatus() == KrDb::kResolved) pending.push_back(parent->btrId());
    }
  }
  return true;
}

}  // namespace

bool HasOnlyDeadParents(KrDbObjectId const& id, KrDbXrefGraph const& graph, int option) {
  return OnlyDeadParents(id, graph, option);
}

bool IsDetached(KrDbObjectId const& id, KrDbXrefGraph const& graph) {
  return Detached(id, graph);
}

void RecordStatus(FileData& record, KrDbXrefGraph const& graph, int option, bool dgnPartiallySupported) {
  if (!record.IsFileTypeSet()) return;
  switch (record.FileType()) {
    case FileType::ActiveDwg:
      // The active drawing keeps its stored status; just the flags are set, without asking the
      // graph.
      record.GetFileDataInfo().inMemory = true;
      record.GetFileDataInfo().modified = KrxUtil::isDocModified();
      break;
    case FileType::Xref:
      XrefStatus(record, graph, option);
      break;
    case FileType::RasterImage:
      ImageStatus(record, option);
      break;
    case FileType::DwfUnderlay:
    case FileType::DgnUnderlay:
    case FileType::PdfUnderlay:
      UnderlayStatus(record, option, dgnPartiallySupported);
      break;
    case FileType::DataLink:
    case FileType::DataExtractionLink:
      DataLinkStatus(record);
      break;
    case FileType::PointCloud:
      PointCloudStatus<KrDbPointCloudDef>(record, option);
      break;
    case FileType::PointCloudEx:
      PointCloudStatus<KrDbPointCloudDefEx>(record, option);
      break;
    case FileType::Other:
      NotInMemory(record);
      break;
    case FileType::PLModel:
      ModelStatus(record, option);
      break;
    default:
      break;
  }
}

}  // namespace Request
