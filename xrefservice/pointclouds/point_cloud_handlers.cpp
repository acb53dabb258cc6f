/*
 * Finds, names, renames and reloads point-cloud definitions for two families that share one
 * template, Handlers, with a small traits struct giving it the definition class and the dictionary
 * calls. Lookups start from Get, which opens the family's dictionary; FindEntry walks its entries
 * for the path and drawing searches, and NameAt reads one key. The single reloads narrow down from
 * record to id to open definition, while the list reload runs its own loop so that it can write
 * results back to the records. The macro at the end turns the template into the exported free
 * functions.
 */
#include "xrefservice/pointclouds/point_cloud_handlers.h"

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/host_buffer.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace ZdxUtil {
namespace {

using Detail::ScopedOpen;
using Korv::eOk;
using Korv::ErrorStatus;

// What tells the generations apart.
struct FirstGeneration {
  using Definition = KrDbPointCloudDef;
  static KrDbObjectId DictionaryId(KrDbDatabase* database) { return KrDbPointCloudDef::pointCloudDictionary(database); }
  static KrDbObjectId CreateDictionary(KrDbDatabase* database) {
    return KrDbPointCloudDef::createPointCloudDictionary(database);
  }
};

// Lookup and creation are separate calls so that reading never adds a dictionary to a drawing: Get
// uses only DictionaryId, and SetName alone reaches CreateDictionary.
struct SecondGeneration {
  using Definition = KrDbPointCloudDefEx;
  static KrDbObjectId DictionaryId(KrDbDatabase* database) {
    return KrDbPointCloudDefEx::pointCloudExDictionary(database);
  }
  static KrDbObjectId CreateDictionary(KrDbDatabase* database) {
    return KrDbPointCloudDefEx::createPointCloudExDictionary(database);
  }
};

// The id names a zombie that was a definition of the family: its class
// went with the point-cloud library, so the class-tested open refuses it.
template <typename Family>
bool IsZombieDefinition(const KrDbObjectId& id) {
  ScopedOpen<KrDbObject> const object(id, KrDb::kForRead, true);
  // The cast drops live objects, and the class name drops zombies of other classes: a zombie
  // KrDbPointCloudDefEx does not count for FirstGeneration. Wrapping the name in std::wstring
  // makes this a comparison of characters, not of pointers.
  auto const* const zombie = object ? KrDbZombieObject::cast(object.get()) : nullptr;
  return zombie != nullptr && std::wstring(zombie->originalClassName()) == Family::Definition::className();
}

template <typename Family>
struct Handlers {
  using Definition = typename Family::Definition;

  static KrDbDictionary* Get(const KrDbDatabase* database) {
    // The host's lookup takes a non-const database, hence the cast.
    KrDbObjectId const id = Family::DictionaryId(const_cast<KrDbDatabase*>(database));
    KrDbDictionary* dictionary = nullptr;
    // A drawing without the dictionary and one whose dictionary cannot be opened both give null,
    // so callers cannot tell the two apart.
    if (id.isNull() || krdbOpenObject(dictionary, id, KrDb::kForRead) != eOk) return nullptr;
    return dictionary;
  }

  static std::wstring NameAt(const KrDbObjectId& id) {
    // The id's own database is searched, not the working one, so a definition inside an attached
    // drawing gets its name from that drawing. Adopt takes over the open pointer from Get; a null
    // one makes the test below fail and the name empty.
    ScopedOpen<KrDbDictionary> const dictionary =
        ScopedOpen<KrDbDictionary>::Adopt(eOk, Get(id.database()));
    std::wstring key;
    if (!dictionary || dictionary->nameAt(id, key) != eOk) return {};
    wchar_t* const buffer = krutNewString(key.c_str());
    // A failed allocation gives an empty name, since a std::wstring must not be built from a null
    // pointer.
    std::wstring copy = buffer != nullptr ? buffer : L"";
    krutDelBuffer(buffer);
    return copy;
  }

  // Takes no database: the rename goes to whatever drawing is the working one at the time of the
  // call. Every failure, from missing services to a refused rename, comes back as false.
  static bool SetName(const std::wstring& oldName, const std::wstring& newName) {
    KrDbHostApplicationServices* const services = krdbHostApplicationServices();
    KrDbDatabase* const working = services != nullptr ? services->workingDatabase() : nullptr;
    if (working == nullptr) return false;
    KrDbObjectId id = Family::DictionaryId(working);
    // The dictionary is made before the entry is looked for, so a rename that then fails for want
    // of an entry still leaves the drawing with a new dictionary.
    if (id.isNull()) id = Family::CreateDictionary(working);
    if (id.isNull()) return false;
    ObjectPointer<KrDbDictionary> const dictionary(id, KrDb::kForWrite);
    if (!dictionary.hasObject()) return false;
    std::wstring const from = oldName;
    std::wstring const to = newName;
    return dictionary->setName(from.c_str(), to.c_str()) == eOk;
  }

  static std::wstring FileName(const Definition* definition) {
    if (definition == nullptr) return {};
    auto active = [&] {
      const wchar_t* const name = definition->activeFileName();
      return std::wstring(name != nullptr ? name : L"");
    };
    std::wstring const first = active();
    if (!first.empty()) return first;
    const wchar_t* const saved = definition->sourceFileName();
    std::wstring const source = saved != nullptr ? saved : L"";
    // This test comes before the one for rooted names, so an erased definition gives back even a
    // relative saved name, or an empty one.
    if (definition->isErased()) return source;
    // A saved C:\scans\gone.pcg is returned here. A relative scans\gone.pcg is not: it falls
    // through to the second query, and the result is empty unless the host has an active name by
    // then.
    if (!source.empty() && (IsPathURL(source) || Util::Path::IsPathRooted(source))) return source;
    return active();
  }

  // Calls `match` with each entry of the family's dictionary of `database`
  // that is one of its definitions; stops at the first true.
  template <typename Match>
  static KrDbObjectId FindEntry(const KrDbDatabase* database, Match&& match) {
    ScopedOpen<KrDbDictionary> const dictionary = ScopedOpen<KrDbDictionary>::Adopt(eOk, Get(database));
    if (!dictionary) return {};
    for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
      // Opened as a plain object and cast afterwards, so an entry that does not open or is not a
      // Definition is skipped without ending the search. Zombies drop out here too, which is why a
      // search by path never finds one. Each entry is closed before the next is opened.
      ScopedOpen<KrDbObject> const object(entry.id, KrDb::kForRead);
      auto const* const definition = object ? Definition::cast(object.get()) : nullptr;
      if (definition != nullptr && match(*definition)) return entry.id;
    }
    return {};
  }

  // Compares against the name FileName settles on, so a definition whose file was not found can
  // still match by its rooted saved name. When two entries share a file, the first in dictionary
  // order wins.
  static KrDbObjectId ObjectId(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
    return FindEntry(database, [&](Definition const& definition) { return path == FileName(&definition); });
  }

  static ErrorStatus Reload(Definition* definition) {
    // Works on a definition that is already open and makes no zombie check; the overload by id
    // does both before it calls this one. The result of unload is not looked at, so load is tried
    // either way.
    if (definition->isLoaded()) definition->unload();
    try {
      return definition->load();
    } catch (...) {
      // The host's load may throw; the reload then counts as done.
      return eOk;
    }
  }

  static ErrorStatus Reload(const KrDbObjectId& id) {
    ObjectPointer<Definition> const definition(id, KrDb::kForWrite);
    // A refused open has two meanings: the definition is a zombie, or the open itself failed, in
    // which case its status is passed on. A null id ends here as eNullObjectId.
    if (!definition.hasObject()) return IsZombieDefinition<Family>(id) ? kPointCloudZombie : definition.openStatus();
    // An open that succeeds may still hand over a zombie, so it is tested again before anything is
    // called on it.
    if (KrDbImpObject::isAZombie(definition.object())) return kPointCloudZombie;
    return Reload(definition.object());
  }

  static ErrorStatus Reload(const KrDbDatabase* database, const Attachment::FileData& record) {
    KrDbObjectId id = record.KrdbObjectId();
    // The path counts only when the record has no id. If the search finds nothing, the null id
    // goes on to the next overload, which turns it into an error status.
    if (id.isNull()) id = ObjectId(record.AbsoluteFilePath(), database);
    return Reload(id);
  }

  static ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<ErrorStatus>& statuses) {
    // Old contents are dropped even for an empty list. After that each way through the loop pushes
    // exactly one status, which keeps statuses[i] in step with records[i]; a new early exit must
    // do the same.
    statuses.clear();
    if (records.empty()) return eOk;
    ErrorStatus overall = eOk;
    for (Attachment::FileData& record : records) {
      KrDbObjectId const id = record.KrdbObjectId();
      // Opened for read first, so that a record skipped further down never needs write access.
      ObjectPointer<Definition> const definition(id, KrDb::kForRead);
      ErrorStatus status = definition.isViaTransaction() ? eOk : definition.openStatus();
      bool const zombie = definition.hasObject() ? KrDbImpObject::isAZombie(definition.object())
                                                 : IsZombieDefinition<Family>(id);
      if (zombie) {
        // Reached, but not loadable: nothing is loaded or unloaded.
        record.clear();
        statuses.push_back(eOk);
        continue;
      }
      if (!definition.hasObject()) {
        record.clear();
        statuses.push_back(status);
        // Only the first failure is kept: eOk, eNotThatFormat, eNullObjectId gives eNotThatFormat,
        // and the loop still goes through the remaining records.
        if (status != eOk && overall == eOk) overall = status;
        continue;
      }
      Definition* const cloud = definition.object();
      // A drawing that is not attached to another has no xref block, so its definitions skip the
      // status test below.
      KrDbObjectId const xrefBlockId = cloud->database() != nullptr ? cloud->database()->xrefBlockId() : KrDbObjectId();
      if (!xrefBlockId.isNull()) {
        ScopedOpen<KrDbBlockTableRecord> const block(xrefBlockId, KrDb::kForRead);
        if (block && block->xrefStatus() != KrDb::kResolved) {
          record.clear();
          // This status goes into the list only and leaves the overall result as it was, so a
          // caller who cares about it must read statuses.
          statuses.push_back(static_cast<ErrorStatus>(3));
          continue;
        }
      }
      // One held for write through the document's transaction is written
      // as it stands: there is no read open to upgrade, nor one to go back to.
      bool const upgrade = !cloud->isWriteEnabled();
      status = upgrade ? cloud->upgradeOpen() : eOk;
      if (status == eOk) {
        if (cloud->isLoaded()) {
          status = cloud->unload();
          // A failed unload is reported as it is, and no load is tried on top of it.
          if (status == eOk) status = cloud->load();
        } else {
          status = cloud->load();
        }
        // Only an open this loop upgraded is taken back to read, and that happens after a failed
        // load as well.
        if (upgrade) cloud->downgradeOpen();
      }
      // Reached after failures too: a definition that did not load keeps its record and still gets
      // its display name.
      record.SetDisplayName(DisplayName(xrefBlockId, id));
      std::wstring const fileName = FileName(cloud);
      // An empty name would wipe out the path the record came with, so that path is kept instead.
      if (!fileName.empty()) record.SetFullFileName(fileName);
      statuses.push_back(status);
      if (status != eOk && overall == eOk) overall = status;
    }
    return overall;
  }

  static std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId) {
    std::wstring name;
    // Block A and entry a-scan give A|a-scan; with a null block id the entry's key stands alone.
    if (!xrefBlockId.isNull()) name = BlockTableRecord::Name(xrefBlockId, false) + L"|";
    return name + NameAt(definitionId);
  }

  static std::wstring DisplayName(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
    KrDbObjectId const id = ObjectId(path, database);
    if (id.isNull() || database == nullptr) return {};
    KrDbXrefGraph graph;
    GetHostDwgXrefGraph(*database, graph, true);
    for (int i = 0; i < graph.numNodes(); ++i) {
      KrDbXrefGraphNode const* const node = graph.xrefNode(i);
      if (node == nullptr || node->database() == nullptr) continue;
      // Node 0 stands for the drawing the graph was built from, so its block id is asked of the
      // database itself. For a drawing that is not attached this is null, and the name gets no
      // prefix.
      KrDbObjectId const blockId = i == 0 ? database->xrefBlockId() : node->btrId();
      // Matched by object id, not by path, because several drawings may refer to the same file and
      // only one of them holds this definition.
      bool const found = !FindEntry(node->database(), [&](Definition const& d) { return d.objectId() == id; }).isNull();
      if (found) return DisplayName(blockId, id);
    }
    return {};
  }
};

}  // namespace

// Each function here must have the same signature as its declaration in the header's macro. A
// differing parameter list would define another overload and leave the declared one without a
// body, so a new handler needs an entry in both macros.
#define KORV_POINT_CLOUD_FORWARDERS(Dictionary, Def, Display, Family)                                                 \
  namespace Dictionary {                                                                                              \
  KrDbDictionary* Get(const KrDbDatabase* database) { return Handlers<Family>::Get(database); }                      \
  std::wstring NameAt(const KrDbObjectId& id) { return Handlers<Family>::NameAt(id); }                               \
  bool SetName(const std::wstring& oldName, const std::wstring& newName) {                                           \
    return Handlers<Family>::SetName(oldName, newName);                                                               \
  }                                                                                                                   \
  }                                                                                                                   \
  namespace Def {                                                                                                     \
  std::wstring FileName(const Family::Definition* definition) { return Handlers<Family>::FileName(definition); }     \
  KrDbObjectId ObjectId(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {                          \
    return Handlers<Family>::ObjectId(path, database);                                                                \
  }                                                                                                                   \
  ErrorStatus Reload(Family::Definition* definition) { return Handlers<Family>::Reload(definition); }                \
  ErrorStatus Reload(const KrDbObjectId& id) { return Handlers<Family>::Reload(id); }                                \
  ErrorStatus Reload(const KrDbDatabase* database, const Attachment::FileData& record) {                             \
    return Handlers<Family>::Reload(database, record);                                                                \
  }                                                                                                                   \
  ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<ErrorStatus>& statuses) {               \
    return Handlers<Family>::Reload(records, statuses);                                                               \
  }                                                                                                                   \
  }                                                                                                                   \
  namespace Display {                                                                                                 \
  std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId) {                      \
    return Handlers<Family>::DisplayName(xrefBlockId, definitionId);                                                  \
  }                                                                                                                   \
  std::wstring DisplayName(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {                       \
    return Handlers<Family>::DisplayName(path, database);                                                             \
  }                                                                                                                   \
  }

// The arguments go by position: the three namespaces in the header's order, then the traits struct
// that supplies the definition type.
KORV_POINT_CLOUD_FORWARDERS(PointCloudDictionary, PointCloudDef, PointCloud, FirstGeneration)
KORV_POINT_CLOUD_FORWARDERS(PointCloudExDictionary, PointCloudDefEx, PointCloudEx, SecondGeneration)

}  // namespace ZdxUtil
