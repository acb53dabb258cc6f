/*
 * Finds, names, loads, unloads and erases model definitions. The lookups by path run through
 * FindIn, which opens the entries of a model dictionary one after another and stops at the first
 * match, with FileName deciding which path a definition answers to. DisplayName by path goes on
 * from there to the drawings of the reference graph to learn which block name to put in front.
 * Unload and Detach work on the definition itself and use ApplyToModelReferences to carry the
 * change to its references.
 */
#include "xrefservice/models/pl_model_def.h"

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/models/model_status.h"
#include "host/models/pellano_model_def.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/models/pl_model_dictionary.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace ZdxUtil::PLModelDef {
namespace {

// The first model definition of the dictionary for which `matches` holds.
template <typename Matches>
KrDbObjectId FindIn(KrDbDictionary const& dictionary, Matches matches) {
  // An entry that cannot be opened is passed over, and one that is no model definition, such as a
  // zombie, casts to null and never reaches `matches`. Each object is closed before the result is
  // used, so no entry stays open on return.
  for (KrDbDictionary::Entry const& entry : dictionary.entries()) {
    KrDbObject* object = nullptr;
    if (krdbOpenObject(object, entry.id, KrDb::kForRead) != Korv::eOk) continue;
    KrDbPellanoModelDef const* const definition = KrDbPellanoModelDef::cast(object);
    bool const found = definition != nullptr && matches(*definition);
    object->close();
    if (found) return entry.id;
  }
  return KrDbObjectId();
}

}  // namespace

std::wstring FileName(KrDbPellanoModelDef const* definition) {
  std::wstring active = definition->activeFileName();
  if (!active.empty()) return active;
  std::wstring source = definition->sourceFileName();
  if (definition->isErased()) return source;
  // A URL or rooted name means the same place from any folder, so it can stand for a file the host
  // did not find; a relative one cannot.
  if (!source.empty() && (IsPathURL(source) || Util::Path::IsPathRooted(source))) return source;
  return definition->activeFileName();
}

KrDbObjectId ObjectId(Util::AbsoluteFilePath const& path, KrDbDatabase* database) {
  KrDbDictionary* const dictionary = PLModelDictionary::Get(database);
  if (dictionary == nullptr) return KrDbObjectId();
  KrDbObjectId const id =
      FindIn(*dictionary, [&](KrDbPellanoModelDef const& definition) { return path == FileName(&definition); });
  dictionary->close();
  return id;
}

std::wstring DisplayName(KrDbObjectId const& xrefBlockId, KrDbObjectId const& definitionId) {
  std::wstring name;
  if (!xrefBlockId.isNull()) name = BlockTableRecord::Name(xrefBlockId, false) + L"|";
  return name + PLModelDictionary::NameAt(definitionId);
}

std::wstring DisplayName(Util::AbsoluteFilePath const& path, KrDbDatabase* database) {
  if (database == nullptr) return {};
  KrDbObjectId const wanted = ObjectId(path, database);
  KrDbXrefGraph graph;
  GetHostDwgXrefGraph(*database, graph, true);
  for (int i = 0; i < graph.numNodes(); ++i) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(i);
    if (node == nullptr || node->database() == nullptr) continue;
    // Node 0 is `database` itself. Its own block id is null for a drawing that is not attached,
    // which gives a plain "office", and set for an attached one, which gives "Part|office".
    KrDbObjectId const blockId = i == 0 ? database->xrefBlockId() : node->btrId();
    KrDbDictionary* const dictionary = PLModelDictionary::Get(node->database());
    if (dictionary == nullptr) continue;
    // Compares ids, not paths, so only the drawing that owns the wanted definition matches; a null
    // `wanted` matches none.
    KrDbObjectId const found =
        FindIn(*dictionary, [&](KrDbPellanoModelDef const& definition) { return definition.objectId() == wanted; });
    dictionary->close();
    if (!found.isNull()) return DisplayName(blockId, found);
  }
  return {};
}

Korv::ErrorStatus Reload(KrDbPellanoModelDef* definition) {
  if (definition->isLoaded()) definition->unload();
  try {
    return definition->load();
  } catch (...) {
    // A load that gave up with an exception did not load the file.
    return Korv::Models::eModelFileUnreadable;
  }
}

bool IsZombie(KrDbObjectId const& id) {
  KrRxClass const* const cls = id.objectClass();
  return cls != nullptr && (cls->isDerivedFrom(KrDbZombieObject::desc()) || cls->isDerivedFrom(KrDbZombieEntity::desc()));
}

Korv::ErrorStatus Reload(KrDbObjectId const& id) {
  // Tested before the open, so a zombie gets its own status instead of an open error.
  if (IsZombie(id)) return Korv::eObjectIsZombie;
  ObjectPointer<KrDbPellanoModelDef> const definition(id, KrDb::kForWrite);
  if (!definition.hasObject()) return definition.openStatus();
  return Reload(definition.object());
}

Korv::ErrorStatus Unload(KrDbObjectId const& id) {
  if (id.isNull()) return Korv::eNullObjectId;
  KrDbPellanoModelDef* definition = nullptr;
  if (Korv::ErrorStatus const status = krdbOpenObject(definition, id, KrDb::kForWrite); status != Korv::eOk) {
    return status;
  }
  definition->unload();
  // Closed before the walk, so the definition is not held for write while its references are
  // opened and marked.
  definition->close();
  ApplyToModelReferences(id, &MarkModified);
  return Korv::eOk;
}

Korv::ErrorStatus Detach(KrDbObjectId const& id) {
  if (id.isNull()) return Korv::eNullObjectId;
  ApplyToModelReferences(id, &Erase);
  ObjectPointer<KrDbPellanoModelDef> const definition(id, KrDb::kForWrite);
  if (!definition.hasObject()) return definition.openStatus();
  definition->erase(true);
  return Korv::eOk;
}

}  // namespace ZdxUtil::PLModelDef
