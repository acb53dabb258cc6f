/*
 * Unloads, reloads and names raster image definitions. The single-image overloads feed each other:
 * a record is turned into an id, the id is opened for write, and the open definition does the
 * work. The list reload goes its own way through ReloadRecord, which opens for read, checks the
 * parent drawing and upgrades only when needed, so one failing record does not stop the others.
 * Display names join the xref block's name with the key from ImageDictionary.
 */
#include "xrefservice/images/raster_image.h"

#include <memory>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/images/raster_image_def.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace ZdxUtil::RasterImage {

using Detail::ScopedOpen;
using DefPointer = ObjectPointer<KrDbRasterImageDef>;

Korv::ErrorStatus Unload(KrDbRasterImageDef* definition) {
  if (definition == nullptr) return Korv::eNullObjectPointer;
  return definition->unload(true);
}

Korv::ErrorStatus Reload(KrDbRasterImageDef* definition) {
  if (definition == nullptr) return Korv::eNullObjectPointer;
  if (definition->isLoaded()) definition->unload(true);
  return definition->load();
}

Korv::ErrorStatus Unload(const KrDbObjectId& id) {
  DefPointer const definition(id, KrDb::kForWrite);
  // openStatus() is used only when there is no object, since it can still hold the direct open's
  // refusal after the transaction has supplied one.
  return definition.hasObject() ? Unload(definition.object()) : definition.openStatus();
}

Korv::ErrorStatus Reload(const KrDbObjectId& id) {
  DefPointer const definition(id, KrDb::kForWrite);
  return definition.hasObject() ? Reload(definition.object()) : definition.openStatus();
}

namespace {

KrDbObjectId IdOf(const KrDbDatabase* database, const Attachment::FileData& record) {
  KrDbObjectId const id = record.KrdbObjectId();
  // When the path matches nothing the id stays null, and the caller's open then fails and supplies
  // the status.
  return !id.isNull() ? id : RasterImageDef::ObjectId(record.AbsoluteFilePath(), database);
}

// The xref block id under which a definition's display name is made: its
// database's, null for the host drawing or no database.
KrDbObjectId XrefBlockOf(const KrDbRasterImageDef& definition) {
  KrDbDatabase const* const database = definition.database();
  return database != nullptr ? database->xrefBlockId() : KrDbObjectId();
}

// One record of the list reload; the record's status.
Korv::ErrorStatus ReloadRecord(Attachment::FileData& record, std::vector<Korv::ErrorStatus>& statuses) {
  DefPointer const definition(record.KrdbObjectId(), KrDb::kForRead);
  // For an object a command holds for write, openStatus() is eWasOpenForWrite although the object
  // is usable; taking it as it stands would report a false failure.
  Korv::ErrorStatus status = definition.isViaTransaction() ? Korv::eOk : definition.openStatus();
  if (!definition.hasObject()) {
    // Keeps a record without an object from being reported as reloaded.
    if (status == Korv::eOk) status = Korv::eNullObjectPointer;
    // Cleared but not removed, so records and statuses keep matching by position.
    record.clear();
    statuses.push_back(status);
    return status;
  }
  KrDbRasterImageDef* const def = definition.object();
  if (KrDbDatabase const* const owner = def->database()) {
    ScopedOpen<KrDbBlockTableRecord> const block(owner->xrefBlockId(), KrDb::kForRead);
    // The host drawing has a null xref block id, so no block opens and the check is passed over.
    if (block && block->xrefStatus() != KrDb::kResolved) {
      record.clear();
      statuses.push_back(kUnresolvedParent);
      return Korv::eOk;  // not folded into the overall result
    }
  }
  // An object a command's transaction holds open for write is worked on as
  // it is: asking to upgrade a write open would fail the record for
  // nothing. Whatever was upgraded here goes back to read.
  bool const upgrade = !def->isWriteEnabled();
  // Fails while another reader has the definition; the load is then skipped, but the names below
  // are still filled in.
  status = upgrade ? def->upgradeOpen() : Korv::eOk;
  if (status == Korv::eOk) {
    if (def->isLoaded()) {
      // A failed unload stops the load here, whereas Reload on a single definition ignores it.
      if (Korv::ErrorStatus const unloaded = def->unload(true); unloaded != Korv::eOk) status = unloaded;
    }
    if (status == Korv::eOk) status = def->load();
    // Also reached after a failed load, so the definition never stays upgraded.
    if (upgrade) def->downgradeOpen();
  }
  // Set whatever the load gave, so an image whose file is missing can still be listed by name.
  record.SetDisplayName(DisplayName(XrefBlockOf(*def), def->objectId()));
  if (std::wstring const fileName = RasterImageDef::FileName(def); !fileName.empty()) {
    record.SetFullFileName(fileName);
  }
  statuses.push_back(status);
  return status;
}

}  // namespace

Korv::ErrorStatus Unload(const KrDbDatabase* database, const Attachment::FileData& record) {
  return Unload(IdOf(database, record));
}

Korv::ErrorStatus Reload(const KrDbDatabase* database, const Attachment::FileData& record) {
  return Reload(IdOf(database, record));
}

Korv::ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<Korv::ErrorStatus>& statuses) {
  statuses.clear();
  if (records.empty()) return Korv::eOk;
  statuses.reserve(records.size());
  Korv::ErrorStatus result = Korv::eOk;
  for (Attachment::FileData& record : records) {
    Korv::ErrorStatus const status = ReloadRecord(record, statuses);
    // Keeps the first failure and carries on: eOk, eImageFileNotFound, eWasOpenForWrite give
    // eImageFileNotFound.
    if (status != Korv::eOk && result == Korv::eOk) result = status;
  }
  return result;
}

std::wstring SavedPath(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
  KrDbObjectId const id = RasterImageDef::ObjectId(path, database);
  if (id.isNull()) return {};
  DefPointer const definition(id, KrDb::kForRead);
  return RasterImageDef::SourceFileName(definition);
}

std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId) {
  std::wstring name;
  // The block id only supplies the prefix; the key is looked up through the definition's own
  // database.
  if (!xrefBlockId.isNull()) name = BlockTableRecord::Name(xrefBlockId, false) + L"|";
  return name + ImageDictionary::NameAt(definitionId);
}

std::wstring DisplayName(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
  if (database == nullptr) return {};
  KrDbObjectId const id = RasterImageDef::ObjectId(path, database);
  if (id.isNull()) return {};
  KrDbXrefGraph graph;
  GetHostDwgXrefGraph(*database, graph, true);
  for (int index = 0; index < graph.numNodes(); ++index) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(index);
    // For the first node the drawing's own xref block is used; it is null for a host drawing,
    // which gives a name without a bar.
    KrDbObjectId const blockId = index == 0 ? database->xrefBlockId() : node->btrId();
    KrDbDictionary* const opened = ImageDictionary::Get(node->database());
    if (opened == nullptr) continue;
    ScopedOpen<KrDbDictionary> const dictionary = ScopedOpen<KrDbDictionary>::Adopt(Korv::eOk, opened);
    std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary->newIterator());
    for (; !entries->done(); entries->next()) {
      ScopedOpen<KrDbObject> const entry(entries->objectId(), KrDb::kForRead);
      // An entry that did not open or is of another class casts to null, and the && then keeps
      // `entry` from being used. Returning from inside the loop still closes the entry and the
      // dictionary, through their destructors.
      if (KrDbRasterImageDef::cast(entry.get()) != nullptr && entry->objectId() == id) return DisplayName(blockId, id);
    }
  }
  return {};
}

}  // namespace ZdxUtil::RasterImage
