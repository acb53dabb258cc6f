/*
 * Finds, names, reloads and unloads underlay definitions, which sit in one dictionary per class
 * under a drawing's named objects dictionary. UnderlayDictionary deals with those dictionaries,
 * UnderlayDef matches definitions with files, and UnderlayRef builds on both. A reload loads the
 * definition, then marks modified the definition, its entities and the block references that lead
 * to them, and regenerates block references when the definition belongs to a drawing other than
 * the working one. Lookups that fail give a null id or empty text.
 */
#include "xrefservice/underlays/underlay_handlers.h"

#include <algorithm>
#include <set>

#include "host/db/block_reference.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/host_buffer.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/block_regeneration.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace ZdxUtil {
namespace {

using Detail::ScopedOpen;
using Korv::eOk;
using Korv::ErrorStatus;

// The class dictionary of `database` under `key`, opened as asked.
ScopedOpen<KrDbDictionary> OpenClassDictionary(const KrDbDatabase* database, const KrString& key, KrDb::OpenMode mode) {
  // Every failure gives an empty ScopedOpen. On success the named objects dictionary is closed on
  // return, while the class dictionary stays open as long as the caller holds the result.
  if (database == nullptr) return {};
  KrDbDictionary* named = nullptr;
  ErrorStatus const status = database->getNamedObjectsDictionary(named, KrDb::kForRead);
  // Adopt takes over a pointer that is already open, so the early returns below close it too.
  ScopedOpen<KrDbDictionary> const namedOpen = ScopedOpen<KrDbDictionary>::Adopt(status, named);
  if (!namedOpen) return {};
  KrDbObjectId id;
  if (namedOpen->getAt(key.kwszPtr(), id) != eOk) return {};
  return ScopedOpen<KrDbDictionary>(id, mode);
}

// A copy of the key through a host buffer, as the host hands keys out.
std::wstring HostCopy(std::wstring const& text) {
  // A null buffer gives an empty key. The text is copied out before the buffer is freed.
  wchar_t* const buffer = krutNewString(text.c_str());
  std::wstring copy = buffer != nullptr ? buffer : L"";
  krutDelBuffer(buffer);
  return copy;
}

// A block named Site gives "Site|", so the key shown-2 reads "Site|shown-2". A null id means the
// drawing is not attached and gives no prefix.
std::wstring XrefPrefix(const KrDbObjectId& xrefBlockId) {
  if (xrefBlockId.isNull()) return {};
  return BlockTableRecord::Name(xrefBlockId, false) + L"|";
}

// A block that cannot be opened counts as no layout. The climb then tries to enter it, fails to
// open it again and adds nothing.
bool IsLayout(const KrDbObjectId& blockId) {
  ScopedOpen<KrDbBlockTableRecord> const block(blockId, KrDb::kForRead);
  return block && block->isLayout();
}

// Changes no data: opening for write and asserting the write is what marks the object. One that
// cannot be opened for write is passed over without a report.
void MarkModified(const KrDbObjectId& id) {
  KrDbObject* object = nullptr;
  if (krdbOpenObject(object, id, KrDb::kForWrite) != eOk) return;
  object->assertWriteEnabled(true, true);
  object->close();
}

// The block references that show the underlay reference's block in a
// layout, climbing through the blocks that insert it; with the block's
// direct references. Each block is climbed once (a guard against blocks
// that insert each other). The climb keeps its own stack: blocks may nest
// as deep as a drawing file cares to, far deeper than the call stack goes.
void CollectReferencesUp(const KrDbObjectId& blockId, std::vector<KrDbObjectId>& list, std::set<KrDbObjectId>& climbed) {
  // Each entry: a block's references and how many of them are done, so the
  // references come in the order a depth-first climb meets them.
  struct Climb {
    KrDbObjectIdArray references;
    std::size_t next = 0;
  };
  std::vector<Climb> stack;
  auto enter = [&](const KrDbObjectId& block) {
    // The block is noted before it is opened. If A and B insert each other, the second entry to A
    // ends here, and a block that failed to open is not tried again.
    if (!climbed.insert(block).second) return;
    Climb climb;
    // Closed again when enter returns, so no block stays open while the climb goes on.
    ScopedOpen<KrDbBlockTableRecord> const record(block, KrDb::kForRead);
    if (!record || record->getBlockReferenceIds(climb.references, true) != eOk) return;
    stack.push_back(std::move(climb));
  };
  enter(blockId);
  while (!stack.empty()) {
    Climb& top = stack.back();
    if (top.next == top.references.size()) {
      stack.pop_back();
      continue;
    }
    // Copied, because `top` may not outlive the enter call below. The count moves on before
    // anything can fail, so a reference that does not open is skipped rather than met again
    // without end.
    const KrDbObjectId referenceId = top.references[top.next++];
    // The inner scope closes the reference before its owner is opened.
    KrDbObjectId owner;
    {
      ScopedOpen<KrDbObject> const reference(referenceId, KrDb::kForRead);
      if (!reference) continue;
      owner = reference->ownerId();
    }
    if (IsLayout(owner)) {
      // The caller's list already holds the direct references, which the climb meets again; the
      // search keeps them from being listed twice and leaves the order alone.
      if (std::find(list.begin(), list.end(), referenceId) == list.end()) list.push_back(referenceId);
    } else {
      enter(owner);  // may grow the stack: `top` is not used after this
    }
  }
}

// Marks modified the block references that show the definition's
// underlay references from blocks other than layouts.
void MarkShowingBlockReferences(const KrDbUnderlayDefinition* definition) {
  for (const KrDbObjectId& reactorId : definition->persistentReactors()) {
    KrRxClass const* const cls = reactorId.objectClass();
    // The class is read from the id, so reactors of other kinds are passed over without being
    // opened.
    if (cls == nullptr || !cls->isDerivedFrom(KrDbUnderlayReference::desc())) continue;
    KrDbObjectId owner;
    {
      ScopedOpen<KrDbUnderlayReference> const reference(reactorId, KrDb::kForRead);
      if (!reference) continue;
      owner = reference->ownerId();
    }
    // An underlay reference placed straight in a layout has no block reference above it to mark;
    // RefreshAfterLoad marks the entity itself.
    if (owner.objectClass() != KrDbBlockTableRecord::desc() || IsLayout(owner)) continue;
    std::vector<KrDbObjectId> list;
    {
      ScopedOpen<KrDbBlockTableRecord> const block(owner, KrDb::kForRead);
      if (!block) continue;
      KrDbObjectIdArray direct;
      if (block->getBlockReferenceIds(direct, true) != eOk) continue;
      // Starts with all direct references, because the climb lists just those lying in a layout.
      // Say block A is inserted in a layout (r1) and in block B (r2), and B in a layout (r3). The
      // list starts as r1, r2; the climb finds r1 present, enters B through r2 and adds r3.
      // Without this start r2 would stay unmarked.
      list.assign(direct.begin(), direct.end());
    }
    std::set<KrDbObjectId> climbed;
    CollectReferencesUp(owner, list, climbed);
    // Marking waits until the climb is over, since the climb opens the same references for read
    // and MarkModified opens them for write.
    for (const KrDbObjectId& id : list) MarkModified(id);
  }
}

// Brings every place that shows the definition up to date after a load.
ErrorStatus RefreshAfterLoad(KrDbUnderlayDefinition* definition) {
  if (definition == nullptr) return kUnderlayNullDefinition;
  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  if (services == nullptr) return kUnderlayNoHost;
  // The definition must already be open for write here; the Reload overloads that take an id or
  // records see to that.
  definition->assertWriteEnabled(true, true);
  MarkShowingBlockReferences(definition);
  KrDbObjectIdArray entities;
  // A failure here ends the refresh with the definition and block references already marked, but
  // no entity marked and nothing regenerated.
  if (ErrorStatus const status = UnderlayRef::getEntities(definition, entities); status != eOk) return status;
  for (const KrDbObjectId& id : entities) MarkModified(id);
  KrDbDatabase* const working = services->workingDatabase();
  // A definition in another database is treated as part of a drawing attached to the working one,
  // so its node is looked up in the working drawing's graph. If the graph cannot be built or has
  // no such node, the regeneration is left out and the result is still eOk.
  if (working != nullptr && definition->database() != working) {
    KrDbXrefGraph graph;
    if (GetHostDwgXrefGraph(*working, graph, true) == eOk) {
      if (KrDbXrefGraphNode* const node = graph.xrefNode(definition->database())) {
        BlockTableRecord::RegenCurrentAndAncestorBlockRefs(node);
      }
    }
  }
  return eOk;
}

// An object that is in no database gives a null id, which XrefPrefix turns into no prefix.
KrDbObjectId OwningXrefBlock(const KrDbObject* object) {
  return object->database() != nullptr ? object->database()->xrefBlockId() : KrDbObjectId();
}

}  // namespace

namespace UnderlayDictionary {

// Gives the id without opening the class dictionary. Each failure gives a null id, and callers
// notice it when their ScopedOpen comes back empty.
KrDbObjectId GetDictId(const KrString& key, const KrDbDatabase* database) {
  if (key.isEmpty() || database == nullptr) return {};
  KrDbDictionary* named = nullptr;
  ErrorStatus const status = database->getNamedObjectsDictionary(named, KrDb::kForRead);
  ScopedOpen<KrDbDictionary> const namedOpen = ScopedOpen<KrDbDictionary>::Adopt(status, named);
  KrDbObjectId id;
  if (!namedOpen || namedOpen->getAt(key.kwszPtr(), id) != eOk) return {};
  return id;
}

bool Has(const KrString& key, const KrDbObjectId& id, const KrDbDatabase* database) {
  if (id.isNull() || key.isEmpty()) return false;
  // The id's own database steps in just for a null argument. A database passed in is taken as it
  // is, so asking about another drawing's definition gives false; the DisplayName that searches
  // the graph relies on this to find the right node.
  if (database == nullptr) database = id.database();
  if (database == nullptr) return false;
  ScopedOpen<KrDbDictionary> const dictionary(GetDictId(key, database), KrDb::kForRead);
  return dictionary && dictionary->has(id);
}

// False covers a missing dictionary as well as a rename the dictionary refuses; the reason is not
// passed on.
bool SetName(const KrDbDatabase* database, const KrString& key, const std::wstring& oldName,
             const std::wstring& newName) {
  if (database == nullptr) return false;
  ScopedOpen<KrDbDictionary> const dictionary = OpenClassDictionary(database, key, KrDb::kForWrite);
  if (!dictionary) return false;
  // Own copies keep both names valid through the rename, even if the caller's strings are tied to
  // the key being changed.
  std::wstring const from = oldName;
  std::wstring const to = newName;
  return dictionary->setName(from.c_str(), to.c_str()) == eOk;
}

ErrorStatus getDefinitions(const KrDbDatabase* database, std::vector<Attachment::FileData>& records) {
  // Cleared before any check, so a failed call leaves an empty list and no old records.
  records.clear();
  if (database == nullptr) return kUnderlayNoHost;
  KrDbDictionary* named = nullptr;
  ErrorStatus const status = database->getNamedObjectsDictionary(named, KrDb::kForRead);
  ScopedOpen<KrDbDictionary> const namedOpen = ScopedOpen<KrDbDictionary>::Adopt(status, named);
  if (!namedOpen) return status;
  struct Kind {
    KrRxClass* cls;
    Attachment::FileType::Enum type;
  };
  // This order is the order of the records, which ListUnderlaysAndPointClouds passes on to its
  // callers.
  Kind const kinds[] = {{KrDbDwfDefinition::desc(), Attachment::FileType::DwfUnderlay},
                        {KrDbDgnDefinition::desc(), Attachment::FileType::DgnUnderlay},
                        {KrDbPdfDefinition::desc(), Attachment::FileType::PdfUnderlay}};
  for (Kind const& kind : kinds) {
    KrDbObjectId dictionaryId;
    // A drawing without a dictionary for this kind is no error: the kind adds nothing and the
    // result stays eOk.
    if (namedOpen->getAt(KrDbUnderlayDefinition::dictionaryKey(kind.cls).kwszPtr(), dictionaryId) != eOk) continue;
    ScopedOpen<KrDbDictionary> const dictionary(dictionaryId, KrDb::kForRead);
    if (!dictionary) continue;
    for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
      // Opened just to see that it can be. The record gets id and type here; names and status are
      // left to the caller.
      ScopedOpen<KrDbObject> const object(entry.id, KrDb::kForRead);
      if (!object) continue;
      records.emplace_back(Attachment::FileIdentifier(entry.id, kind.type));
    }
  }
  return eOk;
}

}  // namespace UnderlayDictionary

namespace UnderlayDef {

KrDbObjectId ObjectId(const KrString& key, const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
  ScopedOpen<KrDbDictionary> const dictionary = OpenClassDictionary(database, key, KrDb::kForRead);
  if (!dictionary) return {};
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    ScopedOpen<KrDbUnderlayDefinition> const definition(entry.id, KrDb::kForRead);
    // The first match in dictionary order wins. Several definitions can share one file, as with
    // two pages of a PDF, and the later ones are not reached.
    if (definition && path == FileName(definition.get())) return entry.id;
  }
  return {};
}

KrDbObjectId ObjectId(const KrString& key, const KrDbDatabase* database, const std::wstring& path,
                      const std::wstring& baseFolder) {
  ScopedOpen<KrDbDictionary> const dictionary(UnderlayDictionary::GetDictId(key, database), KrDb::kForRead);
  if (!dictionary) return {};
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    ScopedOpen<KrDbUnderlayDefinition> const definition(entry.id, KrDb::kForRead);
    if (!definition) continue;
    std::wstring name = FileName(definition.get());
    // A URL or a rooted name is compared as it stands; a relative one is first combined with
    // baseFolder. The other ObjectId overload compares names without this step.
    if (!IsPathURL(name) && !Util::Path::IsPathRooted(name)) name = Util::CombineRelative(baseFolder, name);
    // Ordinal and without case, so Plan.pdf matches PLAN.PDF.
    if (Util::Order(path, name, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return entry.id;
  }
  return {};
}

std::wstring FileName(const KrDbUnderlayDefinition* definition) {
  if (definition == nullptr) return {};
  KrString name;
  // The saved name is used when the call fails, not when it succeeds with an empty name, so
  // callers must be ready for empty text.
  if (definition->getActiveFileName(name) != eOk) definition->getSourceFileName(name);
  return name.str();
}

ErrorStatus SetSourceFileName(KrDbUnderlayDefinition* definition, const std::wstring& name) {
  if (definition == nullptr) return kUnderlayNullDefinition;
  std::wstring const copy = Util::MakeWideString(std::wstring_view(name));
  return definition->setSourceFileName(copy.c_str());
}

}  // namespace UnderlayDef

namespace UnderlayRef {

// PDF is the fallback: a record with no file type set, or with a type other than DWF and DGN, gets
// the PDF key. IsFileTypeSet is asked before FileType is read.
KrString KeyOf(const Attachment::FileData& record) {
  if (record.IsFileTypeSet() && record.FileType() == Attachment::FileType::DwfUnderlay) {
    return KrDbUnderlayDefinition::dictionaryKey(KrDbDwfDefinition::desc());
  }
  if (record.IsFileTypeSet() && record.FileType() == Attachment::FileType::DgnUnderlay) {
    return KrDbUnderlayDefinition::dictionaryKey(KrDbDgnDefinition::desc());
  }
  return KrDbUnderlayDefinition::dictionaryKey(KrDbPdfDefinition::desc());
}

// The dictionary searched is that of the definition's own database; xrefBlockId adds the prefix
// and plays no part in the search. A definition that is not in the dictionary under this key gives
// empty text.
std::wstring DisplayName(const KrString& key, const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId) {
  if (definitionId.isNull() || key.isEmpty() || definitionId.database() == nullptr) return {};
  // The inner scope closes the dictionary before XrefPrefix looks up the block name.
  std::wstring entryKey;
  {
    ScopedOpen<KrDbDictionary> const dictionary = OpenClassDictionary(definitionId.database(), key, KrDb::kForRead);
    if (!dictionary || dictionary->nameAt(definitionId, entryKey) != eOk) return {};
  }
  return XrefPrefix(xrefBlockId) + HostCopy(entryKey);
}

// Built from file and item, not from the dictionary key: shown.pdf with item 2 gives "shown - 2",
// where the key attached by command is "shown-2".
std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const Util::AbsoluteFilePath& path,
                         const KrDbObjectId& definitionId) {
  if (definitionId.isNull()) return {};
  ScopedOpen<KrDbUnderlayDefinition> const definition(definitionId, KrDb::kForRead);
  if (!definition) return {};
  return XrefPrefix(xrefBlockId) + Util::Path::GetFileNameWithoutExtension(path.str()) + L" - " +
         definition->getItemName();
}

// Finds the definition by file in this drawing, then walks the graph for the first node whose
// database holds it, to learn which block name goes in front.
std::wstring DisplayName(const KrString& key, const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
  KrDbObjectId const id = UnderlayDef::ObjectId(key, path, database);
  if (id.isNull() || database == nullptr) return {};
  KrDbXrefGraph graph;
  // The status is not looked at: a graph left without nodes skips the loop and gives empty text.
  GetHostDwgXrefGraph(*database, graph, true);
  for (int i = 0; i < graph.numNodes(); ++i) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(i);
    if (node == nullptr) continue;
    // Node 0 is treated as the drawing the graph was built for, so its block id comes from the
    // database; the other nodes carry their own.
    KrDbObjectId const blockId = i == 0 ? database->xrefBlockId() : node->btrId();
    if (node->database() != nullptr && UnderlayDictionary::Has(key, id, node->database())) {
      return DisplayName(key, blockId, id);
    }
  }
  return {};
}

// The definition must be open for write, as RefreshAfterLoad asserts. With force it is unloaded
// even if it says it is not loaded. When load returns an error, the definition has already been
// unloaded and nothing is marked modified.
ErrorStatus Reload(KrDbUnderlayDefinition* definition, bool force) {
  if (definition == nullptr) return kUnderlayNullDefinition;
  if (krdbHostApplicationServices() == nullptr) return kUnderlayNoHost;
  if (force || definition->isLoaded()) definition->unload();
  // An exception skips the assignment below and leaves this eOk, which lets the refresh run.
  ErrorStatus status = eOk;
  try {
    status = definition->load(nullptr);
  } catch (...) {
    // The host's load may throw; the reload goes on as if it had loaded.
  }
  if (status != eOk) return status;
  return RefreshAfterLoad(definition);
}

ErrorStatus Reload(const KrDbObjectId& id) {
  if (id.isNull()) return kUnderlayNullId;
  ScopedOpen<KrDbUnderlayDefinition> const definition(id, KrDb::kForWrite);
  if (!definition) return definition.status();
  return Reload(definition.get(), false);
}

// Gives one status per record, in the same order, and returns the first failure. A failing record
// does not stop the ones after it. Records are changed in place: cleared where there is nothing to
// reload, otherwise given fresh names.
ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<ErrorStatus>& statuses) {
  statuses.clear();
  if (records.empty()) return eOk;
  ErrorStatus overall = eOk;
  for (Attachment::FileData& record : records) {
    // Read access is enough to find out whether the record is to be skipped; write access is asked
    // for further down.
    ScopedOpen<KrDbUnderlayDefinition> definition(record.KrdbObjectId(), KrDb::kForRead);
    ErrorStatus status = definition.status();
    if (!definition) {
      record.clear();
    } else {
      KrDbObjectId const xrefBlockId = OwningXrefBlock(definition.get());
      if (!xrefBlockId.isNull()) {
        ScopedOpen<KrDbBlockTableRecord> const block(xrefBlockId, KrDb::kForRead);
        if (block && block->xrefStatus() != KrDb::kResolved) {
          // A definition of a drawing that is not loaded: nothing to reload,
          // and no failure of this reload.
          record.clear();
          // Shows at this record's place in statuses but leaves `overall` alone. The continue
          // passes over the push at the end of the loop, which keeps one status per record.
          statuses.push_back(static_cast<ErrorStatus>(3));
          continue;
        }
      }
      // A refused upgrade becomes this record's status, and the reload is left out.
      status = definition->upgradeOpen();
      if (status == eOk) {
        status = Reload(definition.get(), false);
        // Back to read before the names are looked up, whether or not the reload worked.
        definition->downgradeOpen();
      }
      // The names are refreshed after a failed reload as well, since the file found may have
      // changed.
      record.SetDisplayName(DisplayName(KeyOf(record), xrefBlockId, record.KrdbObjectId()));
      std::wstring const fileName = UnderlayDef::FileName(definition.get());
      // An empty name leaves the record's earlier path in place.
      if (!fileName.empty()) record.SetFullFileName(fileName);
    }
    statuses.push_back(status);
    if (status != eOk && overall == eOk) overall = status;
  }
  return overall;
}

// The status tells whether the definition could be opened; unload itself reports nothing here.
ErrorStatus Unload(const KrDbObjectId& id) {
  ScopedOpen<KrDbUnderlayDefinition> const definition(id, KrDb::kForWrite);
  if (definition) definition->unload();
  return definition.status();
}

ErrorStatus Unload(const KrDbDatabase* database, const Attachment::FileData& record) {
  KrDbObjectId id = record.KrdbObjectId();
  // The id wins over the path. If the search finds nothing, the null id goes on to Unload, which
  // returns the status of the failed open.
  if (id.isNull()) id = UnderlayDef::ObjectId(KeyOf(record), record.AbsoluteFilePath(), database);
  return Unload(id);
}

ErrorStatus getEntities(const KrDbUnderlayDefinition* definition, KrDbObjectIdArray& entities) {
  return Tellwick::Korvan::Core::Xrefs::Utils::getUnderlayEntities(definition, entities);
}

void MarkShowingBlockReferences(const KrDbUnderlayDefinition* definition) {
  // The qualification matters: the bare name would find this function itself and call it without
  // end.
  ZdxUtil::MarkShowingBlockReferences(definition);
}

// A failed query also counts as 0, so callers cannot tell it from a definition that no entity
// shows.
int getEntityCount(const KrDbUnderlayDefinition* definition) {
  KrDbObjectIdArray entities;
  if (getEntities(definition, entities) != eOk) return 0;
  return static_cast<int>(entities.size());
}

}  // namespace UnderlayRef

}  // namespace ZdxUtil
