/*
 * Keeps a drawing's data links as entries of a dictionary inside the drawing and turns raw object
 * changes into added, erased and modified notifications. Lookups read that dictionary afresh each
 * time, so undo and redo need no handling of their own. Adding and removing only edit the
 * dictionary; the change reaches the manager through Watcher, and ObjectChanged compares what is
 * held now with known_, the set held when reactors were last told. A link's dictionary key may
 * differ from its name, so searches by name ask the links themselves.
 */
#include "host/datalinks/data_link_manager.h"

#include <algorithm>
#include <memory>

#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager_reactor.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/dictionary.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/util/order.h"

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

KORV_RX_DEFINE_MEMBERS(KrDbDataLinkManagerReactor, KrRxObject, 0, 0, nullptr, L"")

KrDbDataLinkManagerReactor::~KrDbDataLinkManagerReactor() = default;
void KrDbDataLinkManagerReactor::dataLinkAdded(KrDbDataLinkManager*, KrDbObjectId) {}
void KrDbDataLinkManagerReactor::dataLinkErased(KrDbDataLinkManager*, KrDbObjectId) {}
void KrDbDataLinkManagerReactor::dataLinkModified(KrDbDataLinkManager*, KrDbObjectId) {}

namespace {

// The one comparison for both link names and the key of the links' dictionary, so the two follow
// the same rule on case.
bool SameName(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// Looks the object up without opening it. An erased dictionary is answered too, so a caller that
// minds must check for that.
KrDbDictionary const* DictionaryOf(KrDbObjectId id) { return KrDbDictionary::cast(ObjectTable::Find(id)); }

// A link the drawing holds: live and not erased.
KrDbDataLink const* LiveLink(KrDbObjectId id) {
  KrDbDataLink const* const link = KrDbDataLink::cast(ObjectTable::Find(id));
  return link != nullptr && !link->isErased() ? link : nullptr;
}

// The link is not open here, so name() is called inside WithReadAccess and the text copied out for
// use after it.
std::wstring NameOf(KrDbDataLink const& link) {
  std::wstring name;
  ObjectAccess::WithReadAccess(link, [&] { name = link.name(); });
  return name;
}

}  // namespace

// Hears the drawing's objects change and hands what concerns links to the
// manager.
class KrDbDataLinkManager::Watcher : public KrDbDatabaseReactor {
 public:
  explicit Watcher(KrDbDataLinkManager& manager) : manager_(manager) {}

  void objectModified(KrDbDatabase const*, KrDbObject const* object) override { Changed(object, true); }
  // The flag is ignored: ObjectChanged goes by what the dictionary holds at the moment, so erasing
  // and bringing back take the same path.
  void objectErased(KrDbDatabase const*, KrDbObject const* object, bool) override { Changed(object, false); }
  void objectUnAppended(KrDbDatabase const*, KrDbObject const* object) override { Changed(object, false); }
  void objectReAppended(KrDbDatabase const*, KrDbObject const* object) override { Changed(object, false); }
  void databaseConstructed(KrDbDatabase const*) override { manager_.DrawingReplaced(); }

 private:
  void Changed(KrDbObject const* object, bool modified) {
    // Dictionaries matter because adding or removing a link changes the dictionary. Any dictionary
    // passes here; ObjectChanged drops the ones that hold no links.
    if (KrDbDataLink::cast(object) != nullptr || KrDbDictionary::cast(object) != nullptr) {
      manager_.ObjectChanged(object->objectId(), modified);
    }
  }
  KrDbDataLinkManager& manager_;
};

KrDbDataLinkManager::KrDbDataLinkManager(KrDbDatabase& database)
    : database_(&database), watcher_(std::make_unique<Watcher>(*this)) {
  database_->addReactor(watcher_.get());
  // Links already in the drawing count as known from the start. Without this the first change
  // would report every one of them as added.
  for (KrDbObjectId const id : getDataLinks()) known_.insert(id);
}

// The database must let go of the watcher before the members, and the watcher with them, are
// destroyed.
KrDbDataLinkManager::~KrDbDataLinkManager() { database_->removeReactor(watcher_.get()); }

// Finds the links' dictionary, or with `create` makes it when there is none. A null id means that
// it does not exist or could not be made.
KrDbObjectId KrDbDataLinkManager::DictionaryId(bool create) {
  KrDbDictionary const* const named = DictionaryOf(database_->namedObjectsDictionaryId());
  if (named == nullptr) return {};
  for (KrDbDictionary::Entry const& entry : named->entries()) {
    // An entry that is erased or is no dictionary is passed over, as if the key were free.
    if (SameName(entry.key, kDictionaryKey) && DictionaryOf(entry.id) != nullptr && !DictionaryOf(entry.id)->isErased()) {
      return entry.id;
    }
  }
  if (!create) return {};
  KrDbDictionary* dictionary = nullptr;
  if (database_->getNamedObjectsDictionary(dictionary, KrDb::kForWrite) != Korv::eOk) return {};
  auto links = std::make_unique<KrDbDictionary>();
  KrDbObjectId id;
  // Once setAt succeeds the drawing owns the new dictionary, so it is released and closed, ready
  // for addDataLink to open for write. On failure the unique_ptr frees it.
  if (dictionary->setAt(kDictionaryKey, links.get(), id) == Korv::eOk) links.release()->close();
  dictionary->close();
  return id;
}

KrDbObjectIdArray KrDbDataLinkManager::getDataLinks() const {
  KrDbObjectIdArray ids;
  // The const_cast is sound because DictionaryId changes nothing when told not to create.
  KrDbDictionary const* const dictionary =
      DictionaryOf(const_cast<KrDbDataLinkManager*>(this)->DictionaryId(false));
  if (dictionary == nullptr) return ids;
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    if (LiveLink(entry.id) != nullptr) ids.push_back(entry.id);
  }
  return ids;
}

bool KrDbDataLinkManager::hasDataLink(KrDbObjectId id) const {
  KrDbObjectIdArray const ids = getDataLinks();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Korv::ErrorStatus KrDbDataLinkManager::getDataLink(const wchar_t* name, KrDbObjectId& id) const {
  if (name == nullptr) return Korv::eInvalidInput;
  for (KrDbObjectId const link : getDataLinks()) {
    // LiveLink cannot be null here, as getDataLinks has just kept only live links. Anonymous links
    // may share a name; the first in the dictionary's order is answered.
    if (SameName(NameOf(*LiveLink(link)), name)) {
      id = link;
      return Korv::eOk;
    }
  }
  return Korv::eKeyNotFound;
}

Korv::ErrorStatus KrDbDataLinkManager::getDataLink(const wchar_t* name, KrDbDataLink*& link, KrDb::OpenMode mode) const {
  link = nullptr;
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = getDataLink(name, id); status != Korv::eOk) return status;
  return krdbOpenObject(link, id, mode);
}

Korv::ErrorStatus KrDbDataLinkManager::addDataLink(KrDbDataLink* link, KrDbObjectId& id) {
  if (link == nullptr) return Korv::eNullObjectPointer;
  if (!link->isNewObject()) return Korv::eAlreadyInDb;
  std::wstring const name = link->name();
  bool const anonymous = (link->option() & KrDb::kDataLinkOptionAnonymous) != 0;
  if (!anonymous) {
    if (name.empty()) return Korv::eInvalidKey;
    KrDbObjectId taken;
    // The search covers anonymous links as well, so a named link can't take the name of an
    // anonymous one either.
    if (getDataLink(name.c_str(), taken) == Korv::eOk) return Korv::eDuplicateKey;
  }
  KrDbObjectId const dictionaryId = DictionaryId(true);
  KrDbDictionary* dictionary = nullptr;
  if (Korv::ErrorStatus const status = krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite); status != Korv::eOk) {
    return status;
  }
  // An anonymous link, or one whose name an entry already has (a removed
  // link's), gets a key of its own.
  std::wstring key = name;
  // A free name is its own key and the loop does not run. An empty name starts at "*L1" and moves
  // on to "*L2" if that is taken. Of two anonymous links called Extract, the first gets the key
  // "Extract" and the second "*L1".
  for (int n = 1; key.empty() || dictionary->has(key.c_str()); ++n) key = L"*L" + std::to_wstring(n);
  Korv::ErrorStatus const status = dictionary->setAt(key.c_str(), link, id);
  if (status == Korv::eOk) link->close();
  // Closing the dictionary tells the reactors of the new link, now closed.
  dictionary->close();
  return status;
}

Korv::ErrorStatus KrDbDataLinkManager::createDataLink(const wchar_t* adapterId, const wchar_t* name,
                                                      const wchar_t* description, const wchar_t* sourcePath,
                                                      const wchar_t* sheet, const wchar_t* range, KrDbObjectId& id) {
  auto link = std::make_unique<KrDbDataLink>();
  // A null adapter id leaves the one a new link starts with.
  if (adapterId != nullptr) link->setDataAdapterId(adapterId);
  link->setName(name);
  link->setDescription(description);
  link->setSourcePath(sourcePath);
  link->setSheetName(sheet);
  if (Korv::ErrorStatus const status = link->setRange(range); status != Korv::eOk) return status;
  Korv::ErrorStatus const status = addDataLink(link.get(), id);
  // Released only after success, when the drawing owns the link; every earlier return lets the
  // unique_ptr free it.
  if (status == Korv::eOk) link.release();
  return status;
}

Korv::ErrorStatus KrDbDataLinkManager::removeDataLink(KrDbObjectId id) {
  KrDbDictionary* dictionary = nullptr;
  KrDbObjectId const dictionaryId = DictionaryId(false);
  if (dictionaryId.isNull() || !hasDataLink(id)) return Korv::eKeyNotFound;
  if (Korv::ErrorStatus const status = krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite); status != Korv::eOk) {
    return status;
  }
  std::wstring key;
  // The key is looked up by id, since it may be one such as "*L1" and not the link's name. Closing
  // the dictionary afterwards is what leads to dataLinkErased.
  Korv::ErrorStatus status = dictionary->nameAt(id, key);
  if (status == Korv::eOk) status = dictionary->remove(key.c_str());
  dictionary->close();
  return status;
}

Korv::ErrorStatus KrDbDataLinkManager::removeDataLink(const wchar_t* name, KrDbObjectId& id) {
  if (Korv::ErrorStatus const status = getDataLink(name, id); status != Korv::eOk) return status;
  return removeDataLink(id);
}

Korv::ErrorStatus KrDbDataLinkManager::addReactor(KrDbDataLinkManagerReactor* reactor) {
  if (reactor == nullptr) return Korv::eNullObjectPointer;
  if (std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end()) reactors_.push_back(reactor);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDataLinkManager::removeReactor(KrDbDataLinkManagerReactor* reactor) {
  if (reactor == nullptr) return Korv::eNullObjectPointer;
  auto const found = std::find(reactors_.begin(), reactors_.end(), reactor);
  if (found == reactors_.end()) return Korv::eKeyNotFound;
  reactors_.erase(found);
  return Korv::eOk;
}

void KrDbDataLinkManager::Tell(void (KrDbDataLinkManagerReactor::*notification)(KrDbDataLinkManager*, KrDbObjectId),
                               KrDbObjectId id) {
  // Works on a copy because a reactor may add or remove reactors while being told, which would
  // upset a walk over reactors_. One added meanwhile hears only the next notification.
  std::vector<KrDbDataLinkManagerReactor*> const reactors = reactors_;
  for (KrDbDataLinkManagerReactor* const reactor : reactors) {
    // One removed while the others were told is not told.
    if (std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end()) (reactor->*notification)(this, id);
  }
}

// Compares the links held now with known_ and tells the difference. With A and B known and B and C
// held, A is told as erased and then C as added.
void KrDbDataLinkManager::ObjectChanged(KrDbObjectId id, bool modified) {
  KrDbObjectId const dictionary = DictionaryId(false);
  if (id != dictionary && known_.count(id) == 0 && KrDbDataLink::cast(ObjectTable::Find(id)) == nullptr) return;
  KrDbObjectIdArray const now = getDataLinks();
  std::set<KrDbObjectId> const held(now.begin(), now.end());
  std::vector<KrDbObjectId> erased;
  for (KrDbObjectId const old : known_) {
    if (held.count(old) == 0) erased.push_back(old);
  }
  std::vector<KrDbObjectId> added;
  for (KrDbObjectId const link : now) {
    if (known_.count(link) == 0) added.push_back(link);
  }
  bool const wasHeld = known_.count(id) != 0;
  // Set before anyone is told: a reactor that changes links brings control back here, and the
  // nested call must not find the same differences again. wasHeld is read first, as it needs the
  // old set.
  known_ = held;
  for (KrDbObjectId const link : erased) Tell(&KrDbDataLinkManagerReactor::dataLinkErased, link);
  for (KrDbObjectId const link : added) Tell(&KrDbDataLinkManagerReactor::dataLinkAdded, link);
  // Only a link held both before and after counts as modified; one that has just appeared is told
  // as added alone.
  if (modified && wasHeld && held.count(id) != 0) Tell(&KrDbDataLinkManagerReactor::dataLinkModified, id);
}

void KrDbDataLinkManager::DrawingReplaced() {
  KrDbObjectIdArray const now = getDataLinks();
  // Takes over the new drawing's links silently, so that the next change is compared with them and
  // not with the replaced ones.
  known_ = std::set<KrDbObjectId>(now.begin(), now.end());
}

// A member of the database, defined here: the database layer knows the
// manager only by name (docs/host.md), so the manager's own layer makes it
// and ends it.
void KrDbDatabase::DataLinkManagerDeleter::operator()(KrDbDataLinkManager* manager) const noexcept { delete manager; }

KrDbDataLinkManager* KrDbDatabase::getDataLinkManager() {
  Rare& part = rare();
  // The manager starts with the links present at this first call; what happened to links before it
  // is told to nobody.
  if (!part.dataLinks) part.dataLinks.reset(new KrDbDataLinkManager(*this));
  return part.dataLinks.get();
}
