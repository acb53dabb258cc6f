/*
 * Turns one node of a reference graph into a flat list of child records. Attached drawings come
 * from the graph's nodes, so they need no open database; the other kinds are read from the node's
 * database, by walking definition dictionaries or asking the data link manager. The collectors
 * share nothing but the list they append to, and a failed open in one does not stop the others.
 */
#include "xrefservice/request/child_collectors.h"

#include <memory>
#include <string>

#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/object.h"
#include "host/images/raster_image_def.h"
#include "host/models/pellano_model_def_factory.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/underlay_definition.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_operations.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/records/file_data_status_mapping.h"

namespace Request::Detail {

namespace {

using Attachment::FileData;
using Attachment::FileType;

// The host's dictionary-building calls take the database as changeable;
// they only look it up here.
KrDbDatabase* Changeable(KrDbDatabase const* database) { return const_cast<KrDbDatabase*>(database); }

// Closes what it holds on every way out.
template <typename T>
struct Open {
  // Must be null or an object that is really open, because the destructor closes whatever is here;
  // hence each failed open below puts it back to null before leaving.
  T* object = nullptr;
  Open() = default;
  Open(Open const&) = delete;
  Open& operator=(Open const&) = delete;
  ~Open() {
    if (object != nullptr) object->close();
  }
};

FileData Child(KrDbObjectId id, FileType::Enum type, Coffra::FileDataStatus::Value status) {
  FileData record(id);
  record.SetFileType(type);
  record.SetFileDataStatus(status);
  return record;
}

void CollectXrefNode(KrDbXrefGraphNode const& node, Records& records) {
  KrDbObjectId const id = node.btrId();
  // The skip applies to attached and stray drawings alike, since both loops of CollectXrefs come
  // through here.
  if (krdbIsComparedReference(id) || krdbiSkipDisplayForTrace(id)) return;
  records.push_back(Child(id, FileType::Xref, Attachment::GetFileDataStatus(node)));
}

// Every entry of a definition dictionary, without opening the definitions.
void CollectEntries(KrDbObjectId dictionaryId, FileType::Enum type, Records& records) {
  // A null dictionary id counts as no entries, not as an error.
  if (dictionaryId.isNull()) return;
  Open<KrDbDictionary> dictionary;
  if (krdbOpenObject(dictionary.object, dictionaryId, KrDb::kForRead) != Korv::eOk) {
    dictionary.object = nullptr;
    return;
  }
  std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary.object->newIterator());
  for (; entries != nullptr && !entries->done(); entries->next()) {
    records.push_back(Child(entries->objectId(), type, Coffra::FileDataStatus::None));
  }
}

}  // namespace

void CollectXrefs(KrDbXrefGraph const& graph, KrDbXrefGraphNode const& node, bool root, Records& records) {
  // A graph of fewer than two nodes has no drawing besides the node itself, so there is nothing to
  // attach or to stand beside it.
  if (graph.numNodes() < 2) return;
  for (KrDbXrefGraphNode const* const out : node.outgoing()) {
    if (out != nullptr) CollectXrefNode(*out, records);
  }
  if (!root) return;
  for (int i = 0; i < graph.numNodes(); ++i) {
    KrDbXrefGraphNode const* const other = graph.xrefNode(i);
    // Drawings with an incoming edge are attached somewhere, so this loop does not repeat what the
    // first one added. With host H attaching A, A attaching B, and C standing alone, the first
    // loop gives A; here A and B have numIn() 1, H is left out by its name, and C is added.
    if (other == nullptr || other->numIn() > 0 || other->name() == node.name()) continue;
    CollectXrefNode(*other, records);
  }
}

void CollectImages(KrDbDatabase const* database, Records& records) {
  if (database == nullptr) return;
  CollectEntries(KrDbRasterImageDef::imageDictionary(database), FileType::RasterImage, records);
}

void CollectUnderlays(KrDbDatabase const* database, Records& records) {
  if (database == nullptr) return;
  Open<KrDbDictionary> named;
  if (database->getNamedObjectsDictionary(named.object, KrDb::kForRead) != Korv::eOk) {
    named.object = nullptr;
    return;
  }
  // Each underlay class has its own dictionary under its own key; a class whose dictionary is
  // absent or will not open is passed over and the next is still tried.
  for (KrRxClass const* const cls : {KrDbDwfDefinition::desc(), KrDbDgnDefinition::desc(), KrDbPdfDefinition::desc()}) {
    KrDbObjectId dictionaryId;
    if (named.object->getAt(KrDbUnderlayDefinition::dictionaryKey(cls).kwszPtr(), dictionaryId) != Korv::eOk) continue;
    Open<KrDbDictionary> dictionary;
    if (krdbOpenObject(dictionary.object, dictionaryId, KrDb::kForRead) != Korv::eOk) {
      dictionary.object = nullptr;
      continue;
    }
    std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary.object->newIterator());
    for (; entries != nullptr && !entries->done(); entries->next()) {
      // Declared inside the loop so that each definition is closed before the next is opened.
      Open<KrDbObject> definition;
      if (krdbOpenObject(definition.object, entries->objectId(), KrDb::kForRead) != Korv::eOk) {
        definition.object = nullptr;
        continue;
      }
      // The type set here is provisional: the class of the opened object decides, not the
      // dictionary it was found in. An object of none of the three classes still gives a record,
      // with its type cleared.
      FileData record = Child(entries->objectId(), FileType::DwfUnderlay, Coffra::FileDataStatus::None);
      if (KrDbDwfDefinition::cast(definition.object) != nullptr) {
        record.SetFileType(FileType::DwfUnderlay);
      } else if (KrDbDgnDefinition::cast(definition.object) != nullptr) {
        record.SetFileType(FileType::DgnUnderlay);
      } else if (KrDbPdfDefinition::cast(definition.object) != nullptr) {
        record.SetFileType(FileType::PdfUnderlay);
      } else {
        record.ClearFileType();
      }
      records.push_back(record);
    }
  }
}

void CollectDataLinks(KrDbDatabase const* database, Records& records) {
  if (database == nullptr) return;
  KrDbDataLinkManager const* const manager = Changeable(database)->getDataLinkManager();
  if (manager == nullptr) return;
  for (KrDbObjectId const id : manager->getDataLinks()) {
    Open<KrDbDataLink> link;
    if (krdbOpenObject(link.object, id, KrDb::kForRead) != Korv::eOk) {
      link.object = nullptr;
      continue;
    }
    // Anonymous links are left out unless they are data extractions, so this has to be known
    // before the option is tested.
    bool const extraction = ZdxUtil::DataLink::IsDataExtraction(link.object);
    if ((link.object->option() & KrDb::kDataLinkOptionAnonymous) != 0 && !extraction) continue;
    FileData record(id);
    record.SetFileType(extraction ? FileType::DataExtractionLink : FileType::DataLink);
    ZdxUtil::DataLink::GetFileStatus(link.object, record);
    records.push_back(record);
  }
}

void CollectPointClouds(KrDbDatabase const* database, Records& records) {
  if (database == nullptr) return;
  CollectEntries(KrDbPointCloudDef::pointCloudDictionary(Changeable(database)), FileType::PointCloud, records);
}

void CollectPointCloudExs(KrDbDatabase const* database, Records& records) {
  if (database == nullptr) return;
  CollectEntries(KrDbPointCloudDefEx::pointCloudExDictionary(Changeable(database)), FileType::PointCloudEx, records);
}

void CollectPLModels(KrDbDatabase const* database, Records& records) {
  if (database == nullptr) return;
  CollectEntries(PellanoModelDefFactory::getDefinitionDictionaryId(Changeable(database)), FileType::PLModel, records);
}

void CollectChildren(KrDbXrefGraph const& graph, KrDbXrefGraphNode const& node, bool root, Records& records) {
  CollectXrefs(graph, node, root, records);
  // Null for a drawing that is not loaded, in which case the collectors below append nothing,
  // while the attached drawings were already taken from the graph.
  KrDbDatabase const* const database = node.database();
  CollectImages(database, records);
  CollectUnderlays(database, records);
  CollectDataLinks(database, records);
  CollectPointClouds(database, records);
  CollectPointCloudExs(database, records);
  CollectPLModels(database, records);
}

}  // namespace Request::Detail
