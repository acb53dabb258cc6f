// What the image reactors do with the host's notifications, the definition
// record they build, and the definition scan.

#include "xrefservice/events/image_reactors.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/object.h"
#include "host/db/xref_graph_node.h"
#include "host/images/raster_image.h"
#include "host/images/raster_image_def.h"
#include "host/models/pellano_model.h"
#include "host/models/pellano_model_def.h"
#include "host/models/pellano_model_def_factory.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/pointclouds/point_cloud_entity.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/reactor_raise.h"
#include "xrefservice/events/readable_object.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/records/file_type.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Events {

namespace {

using Kind = ImageDependencyReactor::Kind;
using Attachment::FileType;

// What a definition or a referencing entity is: its kind and file type.
struct KindOf {
  Kind kind;
  FileType::Enum type;
};

// The underlay's file type by the class of its definition or reference;
// none for another underlay class.
std::optional<FileType::Enum> UnderlayType(KrDbObject const* object) {
  if (object->isKindOf(KrDbDwfDefinition::desc()) || object->isKindOf(KrDbDwfReference::desc())) {
    return FileType::DwfUnderlay;
  }
  if (object->isKindOf(KrDbDgnDefinition::desc()) || object->isKindOf(KrDbDgnReference::desc())) {
    return FileType::DgnUnderlay;
  }
  if (object->isKindOf(KrDbPdfDefinition::desc()) || object->isKindOf(KrDbPdfReference::desc())) {
    return FileType::PdfUnderlay;
  }
  return std::nullopt;
}

std::optional<KindOf> DefinitionKindOf(KrDbObject const* object) {
  if (object == nullptr) return std::nullopt;
  if (object->isA() == KrDbRasterImageDef::desc()) return KindOf{ImageDependencyReactor::kRasterImage, FileType::RasterImage};
  if (object->isKindOf(KrDbUnderlayDefinition::desc())) {
    if (auto const type = UnderlayType(object)) return KindOf{ImageDependencyReactor::kUnderlay, *type};
    return std::nullopt;
  }
  if (object->isKindOf(KrDbPointCloudDef::desc())) return KindOf{ImageDependencyReactor::kPointCloud, FileType::PointCloud};
  if (object->isKindOf(KrDbPointCloudDefEx::desc())) {
    return KindOf{ImageDependencyReactor::kPointCloudEx, FileType::PointCloudEx};
  }
  // The model definition class is abstract: its host classes derive from it.
  if (object->isKindOf(KrDbPellanoModelDef::desc())) return KindOf{ImageDependencyReactor::kModel, FileType::PLModel};
  return std::nullopt;
}

// A referencing entity's kind and the id of its definition (null when it
// has none yet).
struct EntityOf {
  Kind kind;
  KrDbObjectId definition;
};

std::optional<EntityOf> EntityKindOf(KrDbObject const* object) {
  if (object == nullptr) return std::nullopt;
  if (object->isA() == KrDbRasterImage::desc()) {
    return EntityOf{ImageDependencyReactor::kRasterImage, KrDbRasterImage::cast(object)->imageDefId()};
  }
  if (object->isKindOf(KrDbUnderlayReference::desc())) {
    if (!UnderlayType(object)) return std::nullopt;
    return EntityOf{ImageDependencyReactor::kUnderlay, KrDbUnderlayReference::cast(object)->definitionId()};
  }
  if (object->isA() == KrDbPointCloud::desc()) {
    return EntityOf{ImageDependencyReactor::kPointCloud, KrDbPointCloud::cast(object)->pointCloudDefId()};
  }
  if (object->isA() == KrDbPointCloudEx::desc()) {
    return EntityOf{ImageDependencyReactor::kPointCloudEx, KrDbPointCloudEx::cast(object)->pointCloudDefExId()};
  }
  if (object->isKindOf(KrDbPellanoModel::desc())) {
    return EntityOf{ImageDependencyReactor::kModel, KrDbPellanoModel::cast(object)->getDefinitionId()};
  }
  return std::nullopt;
}

std::wstring ActiveFileName(KrDbObject const& definition, Kind kind) {
  switch (kind) {
    case ImageDependencyReactor::kRasterImage: return KrDbRasterImageDef::cast(&definition)->activeFileName();
    case ImageDependencyReactor::kUnderlay: {
      KrString name;
      KrDbUnderlayDefinition::cast(&definition)->getActiveFileName(name);
      return name.str();
    }
    case ImageDependencyReactor::kPointCloud:
    case ImageDependencyReactor::kPointCloudEx:
      return static_cast<Korv::PointClouds::DefinitionBase const*>(&definition)->activeFileName();
    case ImageDependencyReactor::kModel: return KrDbPellanoModelDef::cast(&definition)->activeFileName();
    default: return {};
  }
}

std::wstring SourceFileName(KrDbObject const& definition, Kind kind) {
  switch (kind) {
    case ImageDependencyReactor::kRasterImage: return KrDbRasterImageDef::cast(&definition)->sourceFileName();
    case ImageDependencyReactor::kUnderlay: {
      KrString name;
      KrDbUnderlayDefinition::cast(&definition)->getSourceFileName(name);
      return name.str();
    }
    case ImageDependencyReactor::kPointCloud:
    case ImageDependencyReactor::kPointCloudEx:
      return static_cast<Korv::PointClouds::DefinitionBase const*>(&definition)->sourceFileName();
    case ImageDependencyReactor::kModel: return KrDbPellanoModelDef::cast(&definition)->sourceFileName();
    default: return {};
  }
}

bool IsLoaded(KrDbObject const& definition, Kind kind) {
  switch (kind) {
    case ImageDependencyReactor::kRasterImage: return KrDbRasterImageDef::cast(&definition)->isLoaded();
    case ImageDependencyReactor::kUnderlay: return KrDbUnderlayDefinition::cast(&definition)->isLoaded();
    case ImageDependencyReactor::kPointCloud:
    case ImageDependencyReactor::kPointCloudEx:
      return static_cast<Korv::PointClouds::DefinitionBase const*>(&definition)->isLoaded();
    case ImageDependencyReactor::kModel: return KrDbPellanoModelDef::cast(&definition)->isLoaded();
    default: return false;
  }
}

std::wstring KindDisplayName(KrDbObject const& definition, KindOf kind, KrDbObjectId xrefBlock) {
  KrDbObjectId const id = definition.objectId();
  switch (kind.kind) {
    case ImageDependencyReactor::kRasterImage: return ZdxUtil::RasterImage::DisplayName(xrefBlock, id);
    case ImageDependencyReactor::kUnderlay:
      return ZdxUtil::UnderlayRef::DisplayName(KrDbUnderlayDefinition::dictionaryKey(definition.isA()), xrefBlock, id);
    case ImageDependencyReactor::kPointCloud: return ZdxUtil::PointCloud::DisplayName(xrefBlock, id);
    case ImageDependencyReactor::kPointCloudEx: return ZdxUtil::PointCloudEx::DisplayName(xrefBlock, id);
    case ImageDependencyReactor::kModel: return ZdxUtil::PLModelDef::DisplayName(xrefBlock, id);
    default: return {};
  }
}

std::wstring PathDisplayName(KrDbObject const& definition, KindOf kind, Util::AbsoluteFilePath const& path) {
  KrDbDatabase* const database = definition.database();
  switch (kind.kind) {
    case ImageDependencyReactor::kRasterImage: return ZdxUtil::RasterImage::DisplayName(path, database);
    case ImageDependencyReactor::kUnderlay:
      return ZdxUtil::UnderlayRef::DisplayName(KrDbUnderlayDefinition::dictionaryKey(definition.isA()), path, database);
    case ImageDependencyReactor::kPointCloud: return ZdxUtil::PointCloud::DisplayName(path, database);
    case ImageDependencyReactor::kPointCloudEx: return ZdxUtil::PointCloudEx::DisplayName(path, database);
    case ImageDependencyReactor::kModel: return ZdxUtil::PLModelDef::DisplayName(path, database);
    default: return {};
  }
}

// The definition record: active file name, file type, id and, when asked
// for, the first display name that is not empty of: the kind's, the one
// found by path, the file name without extension of the active file, and
// that of the source file.
Attachment::FileData DefinitionRecord(KrDbObject const& definition, KindOf kind, bool displayName) {
  Attachment::FileData record(Attachment::FileData::kNull);
  std::wstring const active = ActiveFileName(definition, kind.kind);
  if (!active.empty()) record.SetFullFileName(active);
  record.SetFileType(kind.type);
  record.SetKrdbObjectId(definition.objectId());
  if (!displayName) return record;
  KrDbDatabase const* const database = definition.database();
  std::wstring name = KindDisplayName(definition, kind, database != nullptr ? database->xrefBlockId() : KrDbObjectId());
  if (name.empty() && record.AbsoluteFilePathExists()) {
    name = PathDisplayName(definition, kind, record.AbsoluteFilePath());
  }
  if (name.empty()) name = record.FileNameWithoutExtension();
  if (name.empty()) name = Attachment::FileData(SourceFileName(definition, kind.kind)).FileNameWithoutExtension();
  record.SetDisplayName(name);
  return record;
}

// The monitoring's state; null when the monitor is gone or not initialized.
EditorEventReactor* Monitoring() {
  return ChangeMonitor::Exists() ? ChangeMonitor::Instance().editorEventReactor() : nullptr;
}

bool Declines(EditorEventReactor const& monitoring, const KrDbDatabase* database) {
  return !Service::Reports(monitoring.enabler, database);
}

const KrDbDatabase* CurrentDocumentDatabase() {
  KrApDocManager const* const manager = krDocManagerPtr();
  KrApDocument const* const current = manager != nullptr ? manager->curDocument() : nullptr;
  return current != nullptr ? current->database() : nullptr;
}

// A reference of the database's document is being edited in place.
bool IsInRefEditState(const KrDbDatabase* database) {
  KrApDocManager const* const manager = krDocManagerPtr();
  KrApDocument const* const document = manager != nullptr && database != nullptr ? manager->document(database) : nullptr;
  return document != nullptr && !document->refEditName().empty();
}

// The common tests of the image dependency reactor's notifications.
EditorEventReactor* Reporting(const KrDbDatabase* database) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr || Declines(*monitoring, CurrentDocumentDatabase()) || IsInRefEditState(database) ||
      monitoring->bindFlag) {
    return nullptr;
  }
  return monitoring;
}

bool IsWatched(EditorEventReactor const& monitoring, KrDbObjectId id) {
  return monitoring.watchedDefinitions.count(id) != 0 || monitoring.watchedDataLinks.count(id) != 0;
}

// Reads the definition of an entity: its record, built while it is open.
std::optional<Attachment::FileData> EntityDefinitionRecord(KrDbObjectId definitionId, const KrDbDatabase* database,
                                                          bool openErased, bool displayName) {
  KrDbObject* definition = nullptr;
  if (krdbOpenObject(definition, definitionId, KrDb::kForRead, openErased) != Korv::eOk) return std::nullopt;
  std::optional<Attachment::FileData> record;
  auto const kind = DefinitionKindOf(definition);
  if (kind && !definition->isAZombie() && definition->database() == database) {
    record = DefinitionRecord(*definition, *kind, displayName);
  }
  definition->close();
  return record;
}

// Whether the underlay definition is in its class dictionary. The host
// appends a definition to its dictionary with the dictionary open for
// write, so that it cannot be read then: a definition the dictionary owns
// is in it too.
bool InUnderlayDictionary(KrDbObject const& definition, KrString const& key, const KrDbDatabase* database) {
  KrDbObjectId const dictionary = ZdxUtil::UnderlayDictionary::GetDictId(key, database);
  if (!dictionary.isNull() && definition.ownerId() == dictionary) return true;
  return ZdxUtil::UnderlayDictionary::Has(key, definition.objectId(), database);
}

}  // namespace

bool IsImageDefinition(KrDbObject const* object) { return DefinitionKindOf(object).has_value(); }

void WatchDefinition(KrDbObject& definition) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr || definition.isAZombie()) return;
  KrDbObjectId const id = definition.objectId();
  if (id.isNull() || monitoring->watchedDefinitions.count(id) != 0) return;
  auto const reactor = boost::make_shared<ImageObjectReactor>();
  monitoring->watchedDefinitions.emplace(id, reactor);
  reactor->Attach(definition);
}

void StopWatchingDefinition(KrDbObject& definition) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr) return;
  auto const found = monitoring->watchedDefinitions.find(definition.objectId());
  if (found == monitoring->watchedDefinitions.end()) return;
  // Kept alive until it is off the object: the host may be telling it now.
  boost::shared_ptr<ImageObjectReactor> const reactor = found->second;
  monitoring->watchedDefinitions.erase(found);
  reactor->Detach(definition);
}

// --- ImageDependencyReactor ---

void ImageDependencyReactor::objectAppended(KrDbDatabase const* database, KrDbObject const* object) {
  EditorEventReactor* const monitoring = Reporting(database);
  if (monitoring == nullptr || object == nullptr) return;
  KrDbObject& target = *const_cast<KrDbObject*>(object);

  if (auto const kind = DefinitionKindOf(object)) {
    if (IsWatched(*monitoring, object->objectId())) return;
    if (kind->kind == kUnderlay) {
      KrString const key = KrDbUnderlayDefinition::dictionaryKey(object->isA());
      if (!InUnderlayDictionary(*object, key, database)) {
        // Not in its dictionary yet: the host adds it there later, or it is
        // a working copy never shown. Never reported.
        if (std::find(pendingUnderlays_.begin(), pendingUnderlays_.end(), object->objectId()) == pendingUnderlays_.end()) {
          pendingUnderlays_.push_back(object->objectId());
        }
        return;
      }
    }
    Attachment::FileData const record = DefinitionRecord(*object, *kind, true);
    if (database != nullptr) ReactorRaise::InTransaction(database, kDependenciesCreated, record);
    if (pendingInstance_.at(kind->kind)) {
      pendingInstance_.at(kind->kind) = false;
      if (database != nullptr) ReactorRaise::InTransaction(database, kInstancesAdded, record);
    }
    WatchDefinition(target);
    return;
  }

  if (auto const entity = EntityKindOf(object)) {
    if (entity->definition.isNull()) {
      pendingInstance_.at(entity->kind) = true;
      return;
    }
    if (auto record = EntityDefinitionRecord(entity->definition, database, false, true)) {
      imageEditor_->Queue().push_back(PendingNotification{std::move(*record), kInstancesAdded});
    }
  }
}

void ImageDependencyReactor::objectErased(KrDbDatabase const* database, KrDbObject const* told, bool erased) {
  EditorEventReactor* const monitoring = Reporting(database);
  if (monitoring == nullptr || told == nullptr) return;

  if (DefinitionKindOf(told)) {
    ReadableObject const readable(told);
    KrDbObject const* const object = readable.get();
    auto const kind = DefinitionKindOf(object);
    if (!kind) return;
    KrDbObject& target = *const_cast<KrDbObject*>(object);
    if (!erased) {
      WatchDefinition(target);
      return;
    }
    if (kind->kind == kUnderlay) {
      auto const pending = std::find(pendingUnderlays_.begin(), pendingUnderlays_.end(), object->objectId());
      if (pending != pendingUnderlays_.end()) {
        pendingUnderlays_.erase(pending);
        return;
      }
    }
    Attachment::FileData const record = DefinitionRecord(*object, *kind, false);
    // The definition's queued instance changes go with it.
    std::erase_if(imageEditor_->Queue(), [&](PendingNotification const& queued) {
      return (queued.kind == kInstancesAdded || queued.kind == kInstancesRemoved) &&
             queued.record.KrdbObjectId() == record.KrdbObjectId();
    });
    if (!told->isUndoing() && database != nullptr) ReactorRaise::InTransaction(database, kDependenciesRemoved, record);
    StopWatchingDefinition(target);
    return;
  }

  // Instances put back or taken back by undo are not reported.
  if (told->isUndoing()) return;
  KrDbObject const* const object = told;
  if (auto const entity = EntityKindOf(object)) {
    if (entity->definition.isNull()) return;
    if (auto record = EntityDefinitionRecord(entity->definition, database, true, !erased)) {
      imageEditor_->Queue().push_back(
          PendingNotification{std::move(*record), erased ? kInstancesRemoved : kInstancesAdded});
    }
  }
}

void ImageDependencyReactor::objectUnAppended(KrDbDatabase const* /*database*/, KrDbObject const* object) {
  if (!IsImageDefinition(object)) return;
  ReadableObject const readable(object);
  if (readable.get() != nullptr) StopWatchingDefinition(*readable.get());
}

void ImageDependencyReactor::objectReAppended(KrDbDatabase const* database, KrDbObject const* object) {
  if (!IsImageDefinition(object) || Reporting(database) == nullptr) return;
  ReadableObject const readable(object);
  if (readable.get() != nullptr) WatchDefinition(*readable.get());
}

// --- ImageObjectReactor ---

void ImageObjectReactor::openedForModify(KrDbObject const* object) {
  auto const kind = DefinitionKindOf(object);
  openedForModify_ = kind.has_value();
  if (kind) loadedWhenOpened_ = IsLoaded(*object, kind->kind);
}

void ImageObjectReactor::modified(KrDbObject const* object) {
  if (!openedForModify_) return;
  openedForModify_ = false;
  auto const kind = DefinitionKindOf(object);
  if (!kind || object->isErased() || object->isUndoing()) return;
  // Only a change of the loaded state is a load or an unload: the host
  // also opens a definition to change what it keeps of its entities.
  bool const loaded = IsLoaded(*object, kind->kind);
  if (loaded == loadedWhenOpened_) return;
  if (loaded) {
    notifying_ = object;
    struct Forget {
      KrDbObject const*& notifying;
      ~Forget() { notifying = nullptr; }
    } const forget{notifying_};
    DefinitionLoaded(object->database(), object->objectId());
  } else {
    DefinitionUnloaded(object->database(), object->objectId());
  }
}

void ImageObjectReactor::DefinitionLoaded(KrDbDatabase* database, KrDbObjectId id) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr || Declines(*monitoring, database)) return;
  KrApDocManager const* const manager = krDocManagerPtr();
  if (manager == nullptr || manager->document(database) == nullptr) return;
  // The full record: file name, actual file type and the name shown, read
  // from the definition. While the host tells us of it, it is open for
  // notify and read as it is (a read open's close would end the notify
  // open instead).
  std::optional<Attachment::FileData> record;
  if (notifying_ != nullptr && notifying_->objectId() == id) {
    if (auto const kind = DefinitionKindOf(notifying_)) record = DefinitionRecord(*notifying_, *kind, true);
  } else {
    record = EntityDefinitionRecord(id, database, false, true);
  }
  if (!record) return;
  ReactorRaise::Now(kDependencyFilesReloaded, *record);
}

void ImageObjectReactor::DefinitionUnloaded(KrDbDatabase* database, KrDbObjectId id) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr || Declines(*monitoring, database)) return;
  Attachment::FileData record(Attachment::FileData::kNull);
  record.SetKrdbObjectId(id);
  record.SetFileType(FileType::Xref);
  ReactorRaise::Now(kDependencyFilesUnloaded, record);
}

// --- ImageEditorReactor ---

void ImageEditorReactor::databaseToBeDestroyed(KrDbDatabase* database) { ScanDefinitions(database, false); }

void ImageEditorReactor::attachBegins(KrDbDatabase* /*target*/, const wchar_t* /*fileName*/, KrDbDatabase* attached) {
  attaching_ = attached;
}

void ImageEditorReactor::attachItem(KrDbDatabase* /*host*/, int activity, const wchar_t* /*path*/) {
  if (activity == 3 && attaching_ != nullptr) {
    EditorEventReactor* const monitoring = Monitoring();
    if (monitoring != nullptr && !Declines(*monitoring, CurrentDocumentDatabase())) ScanDefinitions(attaching_, true);
  }
  if (activity == 2 || activity == 3 || activity == 4 || activity == 6) attaching_ = nullptr;
}

void ImageEditorReactor::commandEnded(const wchar_t* /*command*/) { RaiseQueue(); }
void ImageEditorReactor::commandCancelled(const wchar_t* /*command*/) { DropQueue(); }
void ImageEditorReactor::commandFailed(const wchar_t* /*command*/) { DropQueue(); }
void ImageEditorReactor::lispEnded() { RaiseQueue(); }
void ImageEditorReactor::lispCancelled() { DropQueue(); }
void ImageEditorReactor::modelessOperationEnded(const wchar_t* /*context*/) { RaiseQueue(); }

// --- The definition scan ---

namespace {

// Opens every entry of a dictionary for read and watches or lets it go.
void ScanDictionary(KrDbObjectId dictionaryId, bool watch) {
  if (dictionaryId.isNull()) return;
  std::vector<KrDbObjectId> entries;
  {
    KrDbDictionary* dictionary = nullptr;
    if (krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != Korv::eOk) return;
    std::unique_ptr<KrDbDictionaryIterator> const it(dictionary->newIterator());
    for (; it != nullptr && !it->done(); it->next()) entries.push_back(it->objectId());
    dictionary->close();
  }
  for (KrDbObjectId const id : entries) {
    KrDbObject* entry = nullptr;
    if (krdbOpenObject(entry, id, KrDb::kForRead) != Korv::eOk) continue;
    if (watch) {
      WatchDefinition(*entry);
    } else {
      StopWatchingDefinition(*entry);
    }
    entry->close();
  }
}

KrDbObjectId NamedEntry(KrDbDatabase const* database, KrString const& key) {
  KrDbDictionary* named = nullptr;
  if (krdbOpenObject(named, database->namedObjectsDictionaryId(), KrDb::kForRead) != Korv::eOk) return {};
  KrDbObjectId id;
  named->getAt(key.kwszPtr(), id);
  named->close();
  return id;
}

// `attached`: a drawing the scan reaches through the graph of another. Its
// manager, when it has no links, is made when first asked for; the scan's
// own drawing has it made here, before the module's reactors, as always.
void ScanDataLinks(KrDbDatabase* database, bool watch, bool attached) {
  if (attached && !ZdxUtil::DataLink::MayHoldDataLinks(database)) return;
  KrDbDataLinkManager* const manager = database->getDataLinkManager();
  if (manager == nullptr) return;
  for (KrDbObjectId const id : manager->getDataLinks()) {
    KrDbDataLink* link = nullptr;
    if (krdbOpenObject(link, id, KrDb::kForRead) != Korv::eOk) continue;
    if (ZdxUtil::DataLink::IsIncludedDataLink(link)) {
      if (watch) {
        WatchDataLink(*link);
      } else {
        StopWatchingDataLink(*link);
      }
    }
    link->close();
  }
}

// Underlays and models are read only in the working database, when the
// host has one.
bool ScansWorkingDatabaseOnly(KrDbDatabase const* database) {
  KrDbHostApplicationServices const* const services = krdbHostApplicationServices();
  KrDbDatabase const* const working = services != nullptr ? services->workingDatabase() : nullptr;
  return working != nullptr && working != database;
}

// Every kind but data links is kept under a key of the named objects
// dictionary: a drawing whose dictionary is empty (most attached drawings)
// has none of them to look up. When the dictionary cannot be read now, the
// kinds' own look-ups answer.
bool MayHaveNamedDefinitions(KrDbDatabase const* database) {
  KrDbDictionary* named = nullptr;
  if (krdbOpenObject(named, database->namedObjectsDictionaryId(), KrDb::kForRead) != Korv::eOk) return true;
  bool const any = named->numEntries() != 0;
  named->close();
  return any;
}

void ScanKinds(KrDbDatabase* database, bool watch, bool attached = false) {
  if (!MayHaveNamedDefinitions(database)) {
    ScanDataLinks(database, watch, attached);
    return;
  }
  bool const workingOnly = ScansWorkingDatabaseOnly(database);
  ScanDictionary(KrDbRasterImageDef::imageDictionary(database), watch);
  if (!workingOnly) {
    for (KrRxClass const* cls : {KrDbDwfDefinition::desc(), KrDbDgnDefinition::desc(), KrDbPdfDefinition::desc()}) {
      ScanDictionary(NamedEntry(database, KrDbUnderlayDefinition::dictionaryKey(cls)), watch);
    }
  }
  ScanDataLinks(database, watch, attached);
  ScanDictionary(KrDbPointCloudDef::pointCloudDictionary(database), watch);
  ScanDictionary(KrDbPointCloudDefEx::pointCloudExDictionary(database), watch);
  if (!workingOnly) {
    ScanDictionary(PellanoModelDefFactory::getDefinitionDictionaryId(database), watch);
  }
}

// Each node of the graph once, depth first in attachment order: a drawing
// that several parents attach is scanned once, and a cycle the builder left
// cannot make the walk endless. An explicit stack and marks by node index,
// so that a chain thousands deep or a project of many drawings costs no
// more than its size.
void ScanGraph(KrDbXrefGraph const& graph, bool watch) {
  KrDbXrefGraphNode* const root = graph.rootNode();
  std::vector<char> seen(static_cast<std::size_t>(graph.numNodes()), 0);
  std::vector<KrDbXrefGraphNode*> stack{root};
  while (!stack.empty()) {
    KrDbXrefGraphNode* const node = stack.back();
    stack.pop_back();
    if (node == nullptr || seen[static_cast<std::size_t>(node->graphIndex())] != 0) continue;
    seen[static_cast<std::size_t>(node->graphIndex())] = 1;
    if (node->database() != nullptr) ScanKinds(node->database(), watch, node != root);
    for (int index = node->numOut(); index-- > 0;) stack.push_back(node->out(index));
  }
}

}  // namespace

void ScanDefinitions(KrDbDatabase* database, bool watch) {
  if (database == nullptr || Monitoring() == nullptr) return;
  if (watch) {
    // The graph's root is the drawing itself: the walk scans it with the
    // drawings it attaches. The host's own graph is taken as built: the walk
    // passes each drawing once, so an edge back up a cycle changes nothing
    // it scans, and breaking the cycles first would only cost a pass over
    // every node. The vertical builds its graph its own way.
    // The host's graph is read where it is kept, not copied.
    std::shared_ptr<KrDbXrefGraph const> hosts;
    KrDbXrefGraph verticals;
    if (Module::IsLoaded(Module::kKrmAddin)) {
      if (ZdxUtil::GetHostDwgXrefGraph(*database, verticals, true) != Korv::eOk) verticals.reset();
    } else {
      hosts = krdbHostDwgXrefGraphView(database, true, true);
    }
    KrDbXrefGraph const& graph = hosts != nullptr ? *hosts : verticals;
    if (graph.numNodes() > 1 && graph.rootNode()->database() == database) {
      ScanGraph(graph, watch);
      return;
    }
  }
  ScanKinds(database, watch);
}

}  // namespace Events
