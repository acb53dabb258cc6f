/*
 * Keeps a tree of names, parent to children, in a host database object, so that the host's undo
 * can save and restore it with the drawing's other changes. SetUp makes the object, gives it to
 * the database and stores its id in the document's CDocData; GetBeginItem and EraseItem later open
 * it through that id and close it again. Inside the object, each access to the map first checks
 * the open mode, and the operations that add or remove entries then set the document's map-empty
 * flag. The class has to be registered through rxInit before desc, isA and cast can answer with
 * it.
 */
#include "xrefservice/termmap/term_xref_map.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "host/app/app_status.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/rx/rx_class.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/rx/abort.h"
#include "xrefservice/hostutil/auto_doc_lock.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/termmap/filer_items.h"

namespace {

// Looked up by name on first need; cleared when the class is deleted.
KrRxClass* g_class = nullptr;

// Called by the host through the class object, which has no document to pass, so the map made here
// belongs to the current one. A failed allocation gives null instead of an exception.
KrRxObject* Construct() { return new (std::nothrow) ExKrTermXrefMap(); }

KrApDocument* CurrentDocument() {
  KrApDocManager const* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}

}  // namespace

KrRxClass* ExKrTermXrefMap::desc() {
  // A lookup that finds nothing is not remembered: the next call tries again, so asking before the
  // registration does no lasting harm.
  if (g_class == nullptr) g_class = krrxFindKrRxClass(kClassName);
  return g_class;
}

ExKrTermXrefMap* ExKrTermXrefMap::cast(KrRxObject const* object) {
  // An unregistered class makes every cast null, even of a real map object.
  KrRxClass const* const cls = desc();
  return object != nullptr && cls != nullptr && object->isKindOf(cls)
             ? const_cast<ExKrTermXrefMap*>(static_cast<ExKrTermXrefMap const*>(object))
             : nullptr;
}

void ExKrTermXrefMap::rxInit() { rxInit(nullptr); }

void ExKrTermXrefMap::rxInit(KrRxAppNameCallback appNameCallback) {
  // With a cached class there are three cases: it is still the registered one and is kept; nothing
  // is registered under the name, so the cached pointer is out of date and the class is made anew;
  // or a different class holds the name, which aborts.
  if (g_class != nullptr) {
    KrRxClass* const found = krrxFindKrRxClass(kClassName);
    if (found == g_class) return;
    // Another module registered a class of our name: objects of one would
    // be read as the other's.
    if (found != nullptr) krrx_abort(L"Class mismatch");
  }
  // The class object reports 33, 378 and 0x401 back as its dwgVersion, maintenanceVersion and
  // proxyFlags.
  g_class = newKrRxClass(kClassName, L"KrDbObject", 33, 378, 0x401, &Construct, kDxfName, kAppName,
                         appNameCallback);
}

void ExKrTermXrefMap::rxUninit() {
  // Goes through desc so that a registered class that was not cached yet is found too. The cache
  // is cleared before the deletion, so it never holds a pointer to a deleted class.
  KrRxClass* const cls = desc();
  g_class = nullptr;
  if (cls != nullptr) deleteKrRxClass(cls);
}

ExKrTermXrefMap::ExKrTermXrefMap(KrApDocument& document) : document_(&document) {}
ExKrTermXrefMap::ExKrTermXrefMap() : document_(CurrentDocument()) {}
ExKrTermXrefMap::~ExKrTermXrefMap() = default;

KrRxClass* ExKrTermXrefMap::isA() const { return desc(); }

// Const because it changes the document's data and not the object, so no write access to the
// object is needed.
void ExKrTermXrefMap::SetEmptyFlag(bool empty) const {
  if (document_ == nullptr) return;
  exkr_service::CDocData::docData(*document_).SetFlag(exkr_service::CDocData::kFlagTermXrefMapEmpty, empty);
}

// Only ever raises the flag; lowering it is left to the AddToMap overloads.
void ExKrTermXrefMap::FlagIfEmpty() const {
  if (map_.empty()) SetEmptyFlag(true);
}

void ExKrTermXrefMap::Clear() {
  // Must come before the change: undo needs the contents as they were, and a map not open for
  // write must fail untouched.
  assertWriteEnabled();
  map_.clear();
  SetEmptyFlag(true);
}

bool ExKrTermXrefMap::Empty() const {
  assertReadEnabled();
  return map_.empty();
}

ExKrTermXrefMap::Map const& ExKrTermXrefMap::Contents() const {
  assertReadEnabled();
  return map_;
}

void ExKrTermXrefMap::GetFirstItem(std::wstring& key, Names& names) const {
  assertReadEnabled();
  if (map_.empty()) return;
  key = map_.begin()->first;
  names = map_.begin()->second;
}

void ExKrTermXrefMap::EraseItem(std::wstring const& key) {
  assertWriteEnabled();
  map_.erase(key);
  FlagIfEmpty();
}

void ExKrTermXrefMap::AddToMap(std::wstring const& key, std::wstring const& name) {
  assertWriteEnabled();
  // The names keep the order in which they were added, and duplicates are found by a linear search
  // of the list.
  auto const found = map_.find(key);
  if (found == map_.end()) {
    map_.emplace(key, Names{name});
  } else if (std::find(found->second.begin(), found->second.end(), name) == found->second.end()) {
    found->second.push_back(name);
  }
  // Right even when the name was already there, because by now the key has an entry in either
  // case.
  SetEmptyFlag(false);
}

void ExKrTermXrefMap::AddToMap(std::wstring const& key, Names const& names) {
  assertWriteEnabled();
  map_.emplace(key, names);  // an existing entry is kept
  // The flag is about entries, not names: a key with an empty list also makes the map count as
  // filled.
  SetEmptyFlag(false);
}

void ExKrTermXrefMap::ClearMapByXrefName(std::wstring const& name) {
  assertWriteEnabled();
  // Depth first, each entry removed after the entries below it, with an
  // explicit stack: a deep chain of references must not exhaust the call
  // stack, and a name already being cleared further up is skipped, so a
  // cycle ends.
  struct Frame {
    std::wstring key;
    Names names;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::set<std::wstring> clearing;
  auto const enter = [&](std::wstring const& key) {
    auto const found = map_.find(key);
    // A name without an entry is a leaf and needs no frame. The test for it comes first, so
    // `clearing` only gets keys that are also pushed.
    if (found == map_.end() || !clearing.insert(key).second) return;
    // The frame has its own copy of the names, so removing entries further down does not disturb
    // the walk.
    stack.push_back(Frame{key, found->second, 0});
  };
  enter(name);
  // With a -> {b, c}, b -> {a, b} and c -> {d}, clearing a enters b, skips a and b as already
  // being cleared, erases b, enters c, finds no entry for d, erases c and finally erases a.
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.names.size()) {
      // Copied and counted before enter is called, since a growing stack moves the frames and
      // their strings.
      std::wstring const below = top.names[top.next++];
      enter(below);  // may grow the stack: `top` is not used after this
      continue;
    }
    map_.erase(top.key);
    // Keeps `clearing` equal to the set of keys on the stack.
    clearing.erase(top.key);
    stack.pop_back();
  }
  FlagIfEmpty();
}

void ExKrTermXrefMap::ClearMapByParAndXrefName(std::wstring const& parent, std::wstring const& name) {
  assertWriteEnabled();
  auto const found = map_.find(parent);
  if (found == map_.end()) {
    FlagIfEmpty();
    return;
  }
  Names& names = found->second;
  auto const at = std::find(names.begin(), names.end(), name);
  // The parent's entry stays even when its list becomes empty, so the map is not empty yet.
  if (at != names.end()) names.erase(at);
  // On a cycle this can erase the parent's own entry, so `names` and `found` must not be used
  // after it. The subtree is cleared even when the parent did not list the name.
  ClearMapByXrefName(name);
  FlagIfEmpty();
}

void ExKrTermXrefMap::UpdateMapWithSavedHostName(std::wstring const& newHostName) {
  assertWriteEnabled();
  auto found = map_.begin();
  for (; found != map_.end(); ++found) {
    // An empty key sorts before all others, so it wins over a key ending in .dwg when the map
    // holds both.
    if (found->first.empty() || Util::Order(Util::Path::GetExtension(found->first), L".dwg", 0, 1) == 0) break;
  }
  if (found == map_.end()) return;
  // The names are moved out before the erase destroys them. Erasing before adding also matters
  // when the name has not changed: emplace then finds the key free and puts the names back, while
  // the other order would lose the entry.
  Names names = std::move(found->second);
  map_.erase(found);
  map_.emplace(newHostName, std::move(names));
}

Korv::ErrorStatus ExKrTermXrefMap::writeXrefNameItem(KrDbDwgFiler* filer, Names const& names) const {
  auto const count = static_cast<std::int32_t>(names.size());
  if (Korv::ErrorStatus const status = filer->writeInt32(count); status != Korv::eOk) return status;
  if (count < 1) return filer->filerStatus();
  // Single statuses are not looked at; a failure is taken from the filer's own status at the end.
  for (std::wstring const& name : names) krdb::writeItem(filer, name);
  return filer->filerStatus();
}

Korv::ErrorStatus ExKrTermXrefMap::readXrefNameItem(KrDbDwgFiler* filer, Names& names) {
  std::int32_t count = 0;
  if (Korv::ErrorStatus const status = filer->readInt32(&count); status != Korv::eOk) return status;
  if (count < 1) return filer->filerStatus();
  for (std::int32_t i = 0; i < count; ++i) {
    std::wstring name;
    // A count the items do not bear out ends the list at the first failed
    // read (the filer keeps the failure) instead of padding it.
    if (krdb::readItem(filer, name) != Korv::eOk) break;
    names.push_back(std::move(name));
  }
  return filer->filerStatus();
}

Korv::ErrorStatus ExKrTermXrefMap::dwgOutFields(KrDbDwgFiler* filer) const {
  assertReadEnabled();
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  // The base object's fields are filed for every filer; the map follows for the undo filer alone,
  // and dwgInFields stops at the same point.
  if (filer->filerType() != KrDb::kUndoFiler) return filer->filerStatus();
  if (Korv::ErrorStatus const status = filer->writeInt32(static_cast<std::int32_t>(map_.size()));
      status != Korv::eOk) {
    return status;
  }
  // A map of a -> {} and host.dwg -> {a, b} is filed as 2, "a", 0, "host.dwg", 2, "a", "b". The
  // reader depends on this order.
  for (auto const& [key, names] : map_) {
    krdb::writeItem(filer, key);
    writeXrefNameItem(filer, names);
  }
  return filer->filerStatus();
}

Korv::ErrorStatus ExKrTermXrefMap::dwgInFields(KrDbDwgFiler* filer) {
  assertWriteEnabled();
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() != KrDb::kUndoFiler) return filer->filerStatus();
  std::int32_t count = 0;
  if (Korv::ErrorStatus const status = filer->readInt32(&count); status != Korv::eOk) return status;
  // Read aside and taken over whole: a filer that fails half way leaves the
  // map as it was, never with an entry made of what could not be read.
  decltype(map_) read;
  for (std::int32_t i = 0; i < count; ++i) {
    std::wstring key;
    krdb::readItem(filer, key);
    Names names;
    readXrefNameItem(filer, names);
    // The one check for both reads above; it has to come before the entry is added. A count of
    // zero or less skips the loop, and the map becomes empty.
    if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
    read.emplace(std::move(key), std::move(names));
  }
  map_ = std::move(read);
  return filer->filerStatus();
}

Korv::ErrorStatus ExKrTermXrefMap::dxfOutFields(KrDbDxfFiler* filer) const {
  assertReadEnabled();
  return KrDbObject::dxfOutFields(filer);
}

Korv::ErrorStatus ExKrTermXrefMap::dxfInFields(KrDbDxfFiler* filer) {
  assertWriteEnabled();
  return KrDbObject::dxfInFields(filer);
}

std::uint32_t ExKrTermXrefMap::setAttributes(KrGiDrawableTraits*) { return 0; }
bool ExKrTermXrefMap::worldDraw(KrGiWorldDraw*) { return false; }
bool ExKrTermXrefMap::isPersistent() const { return false; }
std::uint64_t ExKrTermXrefMap::drawableId() const { return 0; }

namespace exkr_service::TermXrefMap {

namespace {

// Restores the document's modification state on every path.
class DbmodScope {
 public:
  // Remembers whether the push worked, so that a pop only ever answers a push that took place.
  explicit DbmodScope(KrApDocument& document) : document_(document), pushed_(document.pushDbmod() == Korv::eOk) {}
  DbmodScope(DbmodScope const&) = delete;
  DbmodScope& operator=(DbmodScope const&) = delete;
  ~DbmodScope() {
    // A document closed meanwhile has nothing left to restore.
    KrApDocManager* const manager = krDocManagerPtr();
    // Only the address is compared here; the document is not touched until the manager has
    // confirmed that it still exists.
    if (pushed_ && manager != nullptr && manager->isDocument(&document_)) document_.popDbmod();
  }

 private:
  KrApDocument& document_;
  bool pushed_;
};

bool Usable(KrDbObjectId id) { return !id.isNull() && !id.isErased(); }

}  // namespace

Korv::ErrorStatus SetUp(CDocData& data) {
  KrApDocument* const document = data.document();
  if (document == nullptr) return Korv::eNoDocument;
  // Declared before the lock and so destroyed after it: the modification state is put back once
  // the document is unlocked again.
  DbmodScope const dbmod(*document);
  // Given the document explicitly, since the one being set up need not be the current one.
  auto object = std::make_unique<ExKrTermXrefMap>(*document);
  KrDbDatabase* const database = document->database();
  if (database == nullptr) return Korv::eNoDatabase;
  // Making the map is no change of the drawing: nothing for undo.
  Coffra::AutoDocLock const lock(document, false);
  KrDbObjectId id;
  Korv::ErrorStatus const status = database->addKrDbObject(id, object.get());
  if (status != Korv::eOk) return status;  // the object was not taken: it goes with `object`
  // After a successful add the database owns the object, so the unique_ptr must let go or it would
  // be deleted twice.
  ExKrTermXrefMap* const added = object.release();
  data.SetTermXrefMapId(id);
  KrDbDatabase::markObjectNonPersistent(id, true);
  // The add leaves the object open; without this close the later opens through the id would find
  // it still in use.
  added->close();
  return Korv::eOk;
}

// Every way out before GetFirstItem leaves `key` and `names` as the caller set them, just as an
// empty map does.
void GetBeginItem(CDocData const& data, std::wstring& key, ExKrTermXrefMap::Names& names) {
  KrDbObjectId const id = data.TermXrefMapId();
  if (!Usable(id)) return;
  ExKrTermXrefMap* map = nullptr;
  if (krdbOpenObject(map, id, KrDb::kForRead) != Korv::eOk) return;
  map->GetFirstItem(key, names);
  map->close();
}

void EraseItem(CDocData const& data, std::wstring const& key) {
  KrDbObjectId const id = data.TermXrefMapId();
  if (!Usable(id)) return;
  ExKrTermXrefMap* map = nullptr;
  // Opened for write because the map's EraseItem asserts it, even if the key turns out to be
  // absent.
  if (krdbOpenObject(map, id, KrDb::kForWrite) != Korv::eOk) return;
  map->EraseItem(key);
  map->close();
}

}  // namespace exkr_service::TermXrefMap
