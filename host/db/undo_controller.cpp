#include "host/db/undo_controller.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "host/db/block_reference.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/dictionary.h"
#include "host/db/object_access.h"
#include "host/db/object_reactor.h"
#include "host/db/object_table.h"
#include "host/db/open_object_ledger.h"
#include "host/db/symbol_table.h"
#include "host/db/transaction_manager.h"

using Korv::Db::KeptObject;
using Korv::Db::ObjectAccess;
using Korv::Db::ObjectState;
using Korv::Db::ObjectTable;

struct KrDbUndoController::Step {
  enum class Kind {
    kRestore,  // put `state` back
    kTakeOut,  // take the object of `state.id` out (undo of an append)
    kPutBack,  // put `kept` back (redo of an append)
  };
  Kind kind = Kind::kRestore;
  ObjectState state;
  KeptObject kept;
};

namespace {

// Every live controller, so that a class going away can reach the objects
// kept for redo (they are in no id table). A set, so that a controller
// leaves it in constant time however many drawings are open.
std::unordered_set<KrDbUndoController*>& Controllers() {
  static std::unordered_set<KrDbUndoController*> controllers;
  return controllers;
}

// Sets a flag for a scope, whatever leaves it.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(FlagScope const&) = delete;
  FlagScope& operator=(FlagScope const&) = delete;

 private:
  bool& flag_;
};

}  // namespace

KrDbUndoController::Group::Group() = default;
KrDbUndoController::Group::Group(Group&&) noexcept = default;
KrDbUndoController::Group& KrDbUndoController::Group::operator=(Group&&) noexcept = default;

KrDbUndoController::Group::~Group() = default;

KrDbUndoController::KrDbUndoController(KrDbDatabase* database) : database_(database) {
  Controllers().insert(this);
}

KrDbUndoController::~KrDbUndoController() {
  clear();
  Controllers().erase(this);
}

void KrDbUndoController::beginUndoGroup() {
  if (depth_++ == 0) groups_.emplace_back();
}

Korv::ErrorStatus KrDbUndoController::endUndoGroup() {
  if (depth_ == 0) return Korv::eInvalidInput;
  if (--depth_ == 0) {
    if (groups_.back().steps.empty()) {
      groups_.pop_back();
    } else {
      groups_.back().closed = true;
    }
  }
  return Korv::eOk;
}

std::size_t KrDbUndoController::undoGroupCount() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(groups_.begin(), groups_.end(), [](Group const& group) { return group.closed; }));
}

void KrDbUndoController::clear() noexcept {
  groups_.clear();
  DropRedo();
  depth_ = 0;
}

void KrDbUndoController::DropRedo() noexcept {
  // Moved out first: a goodbye reactor must not see a half-cleared record.
  std::vector<Group> dropped = std::move(redo_);
  redo_.clear();
  dropped.clear();
}

void KrDbUndoController::ForgetClass(KrRxClass const* cls) noexcept {
  for (Group const& group : redo_) {
    for (Step const& step : group.steps) {
      if (step.kept.object != nullptr && step.kept.object->isKindOf(cls)) {
        // The later redo groups build on this one: the whole record goes.
        DropRedo();
        return;
      }
    }
  }
}

Korv::ErrorStatus KrDbUndoController::Play(Group& group, Group* inverse) {
  Korv::ErrorStatus result = Korv::eOk;
  for (auto step = group.steps.rbegin(); step != group.steps.rend(); ++step) {
    if (step->kind == Step::Kind::kPutBack) {
      if (step->kept.object == nullptr) continue;
      Step back;
      back.kind = Step::Kind::kTakeOut;
      back.state.kind = ObjectState::Kind::kAppended;
      back.state.id = step->kept.object->objectId();
      ObjectAccess::PutBack(std::move(step->kept));
      if (inverse != nullptr) inverse->steps.push_back(std::move(back));
      continue;
    }
    KrDbObject* const object = ObjectTable::Find(step->state.id);
    if (object == nullptr) continue;
    if (ObjectAccess::IsCounted(*object)) {
      // Someone holds it open: putting its state back under them would
      // change an object they are working on.
      if (result == Korv::eOk) result = object->isWriteEnabled() ? Korv::eWasOpenForWrite : Korv::eWasOpenForRead;
      continue;
    }
    if (step->kind == Step::Kind::kTakeOut) {
      if (inverse == nullptr) {
        ObjectAccess::UnAppend(*object);
        continue;
      }
      Step back;
      back.kind = Step::Kind::kPutBack;
      back.kept = ObjectAccess::TakeOut(*object);
      inverse->steps.push_back(std::move(back));
      continue;
    }
    if (inverse != nullptr) {
      // The state it has now is what the inverse puts back.
      Step back;
      back.state = ObjectAccess::Capture(*object);
      inverse->steps.push_back(std::move(back));
    }
    ObjectAccess::Restore(*object, step->state);
  }
  return result;
}

Korv::ErrorStatus KrDbUndoController::undo(bool keepForRedo) {
  if (depth_ > 0) return Korv::eInvalidInput;
  if (groups_.empty()) return Korv::eNothingToUndo;
  Group group = std::move(groups_.back());
  groups_.pop_back();
  Group redo;
  redo.closed = true;
  Korv::ErrorStatus result = Korv::eOk;
  // Whatever was played is filed even when a reactor throws part-way, so
  // that the record matches the drawing.
  auto file = [&] {
    if (!redo.steps.empty()) redo_.push_back(std::move(redo));
  };
  try {
    FlagScope const undoing(undoing_);
    result = Play(group, keepForRedo ? &redo : nullptr);
  } catch (...) {
    file();
    throw;
  }
  file();
  return result;
}

Korv::ErrorStatus KrDbUndoController::redo() {
  if (depth_ > 0) return Korv::eInvalidInput;
  if (redo_.empty()) return Korv::eNothingToUndo;
  Group group = std::move(redo_.back());
  redo_.pop_back();
  Group undoGroup;
  undoGroup.closed = true;
  Korv::ErrorStatus result = Korv::eOk;
  auto file = [&] {
    if (!undoGroup.steps.empty()) groups_.push_back(std::move(undoGroup));
  };
  try {
    FlagScope const undoing(undoing_);
    FlagScope const redoing(redoing_);
    result = Play(group, &undoGroup);
  } catch (...) {
    file();
    throw;
  }
  file();
  return result;
}

namespace Korv::Db {

void ObjectAccess::Record(KrDbDatabase& database, ObjectState const& state) {
  // Recording is on for a new controller: a change made before anyone asked
  // for one records into a new one.
  KrDbUndoController& undo = *database.undoController();
  if (undo.recording_ && !undo.undoing_) {
    // A new change: what was undone can no longer be taken forward.
    undo.DropRedo();
    KrDbUndoController::Step step;
    step.kind = state.kind == ObjectState::Kind::kAppended ? KrDbUndoController::Step::Kind::kTakeOut
                                                           : KrDbUndoController::Step::Kind::kRestore;
    step.state = state;
    if (undo.depth_ == 0) {
      KrDbUndoController::Group group;
      group.steps.push_back(std::move(step));
      group.closed = true;
      undo.groups_.push_back(std::move(group));
    } else {
      KrDbUndoController::Group& group = undo.groups_.back();
      if (state.kind == ObjectState::Kind::kAppended || group.recorded.insert(state.id.value()).second) {
        group.steps.push_back(std::move(step));
      }
    }
  }
  // No manager yet: no transaction is open.
  if (database.rare_ == nullptr || database.rare_->transactions == nullptr) return;
  KrDbTransactionManager& transactions = *database.rare_->transactions;
  if (!transactions.stack_.empty()) {
    KrDbTransaction& top = *transactions.stack_.back();
    if (state.kind == ObjectState::Kind::kAppended || top.recorded_.insert(state.id.value()).second) {
      top.records_.push_back(state);
    }
  }
}

namespace {

// Where `id` stands in `ids`; ids.size() when it is not there.
std::size_t PlaceOf(std::vector<KrDbObjectId> const& ids, KrDbObjectId id) {
  return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

// Puts `id` back at `place` (or at the end) unless the list holds it.
void InsertAt(std::vector<KrDbObjectId>& ids, std::size_t place, KrDbObjectId id) {
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(std::min(place, ids.size())), id);
}

}  // namespace

KeptObject ObjectAccess::TakeOut(KrDbObject& object) {
  KrDbDatabase& database = *object.database_;
  KrDbObjectId const id = object.id_;
  KeptObject kept;
  object.undoing_ = true;
  NotifyDatabase(database, [&](KrDbDatabaseReactor* r) { r->objectUnAppended(&database, &object); });
  KrDbObject* const owner = ObjectTable::Find(object.owner_);
  if (auto* const block = KrDbBlockTableRecord::cast(owner)) {
    kept.place = PlaceOf(block->entities_, id);
  } else if (auto* const table = KrDbSymbolTable::cast(owner)) {
    kept.place = PlaceOf(table->records_, id);
  } else if (auto* const dictionary = KrDbDictionary::cast(owner)) {
    auto const& entries = dictionary->Entries();
    auto const found = std::find_if(entries.begin(), entries.end(),
                                    [&](KrDbDictionary::Entry const& entry) { return entry.id == id; });
    kept.place = static_cast<std::size_t>(found - entries.begin());
    if (found != entries.end()) kept.key = found->key;
  }
  DetachFromOwner(object);
  if (auto* const reference = KrDbBlockReference::cast(&object)) {
    Retarget(*reference, reference->blockTableRecord(), KrDbObjectId());
  }
  MarkModified(database);
  ObjectTable::Remove(id);
  kept.object = Disown(database, object);
  object.undoing_ = false;
  return kept;
}

void ObjectAccess::PutBack(KeptObject kept) {
  if (kept.object == nullptr) return;
  KrDbObject& object = *kept.object;
  KrDbDatabase& database = *object.database_;
  KrDbObjectId const id = object.id_;
  ObjectTable::Reinstate(id, &object);
  Own(database, std::move(kept.object));
  // The owner's restored state usually lists it already; an owner whose
  // state was not recorded gets it back where it stood.
  KrDbObject* const owner = ObjectTable::Find(object.owner_);
  if (auto* const block = KrDbBlockTableRecord::cast(owner)) {
    InsertAt(block->entities_, kept.place, id);
  } else if (auto* const table = KrDbSymbolTable::cast(owner)) {
    InsertAt(table->records_, kept.place, id);
    table->NamesChanged();
  } else if (auto* const dictionary = KrDbDictionary::cast(owner)) {
    auto& entries = dictionary->Entries();
    bool const listed = std::any_of(entries.begin(), entries.end(),
                                    [&](KrDbDictionary::Entry const& entry) { return entry.id == id; });
    if (!listed && !kept.key.empty()) {
      KrDbDictionary::Entry entry;
      entry.key = kept.key;
      entry.id = id;
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(std::min(kept.place, entries.size())),
                     std::move(entry));
      dictionary->Reindex();
    }
  }
  if (auto* const reference = KrDbBlockReference::cast(&object)) {
    Retarget(*reference, KrDbObjectId(), reference->blockTableRecord());
  }
  MarkModified(database);
  object.undoing_ = true;
  try {
    WithReadAccess(object, [&] {
      NotifyDatabase(database, [&](KrDbDatabaseReactor* r) { r->objectReAppended(&database, &object); });
    });
  } catch (...) {
    object.undoing_ = false;
    throw;
  }
  object.undoing_ = false;
}

KeptObject& KeptObject::operator=(KeptObject&& other) noexcept {
  if (this != &other) {
    ObjectAccess::DestroyKept(*this);
    object = std::move(other.object);
    place = other.place;
    key = std::move(other.key);
  }
  return *this;
}

// A redo group is the only owner of the objects it keeps out: dropping it
// (or a step of it) destroys them.
KeptObject::~KeptObject() { ObjectAccess::DestroyKept(*this); }

void ObjectAccess::DestroyKept(KeptObject& kept) noexcept {
  if (kept.object == nullptr) return;
  KrDbObject& object = *kept.object;
  try {
    NotifyObject(
        object, [&](KrDbObjectReactor* r) { r->goodbye(&object); }, [&](KrDbObject* r) { r->goodbye(&object); });
  } catch (...) {
    // A reactor that throws from goodbye does not keep the object alive.
  }
  OpenObjectLedger::Closed(&object);
  kept.object.reset();
}

void ObjectAccess::ForgetKeptOfClass(KrRxClass const* cls) noexcept {
  // A copy: forgetting may destroy objects whose goodbye ends a controller.
  std::vector<KrDbUndoController*> const controllers(Controllers().begin(), Controllers().end());
  for (KrDbUndoController* const controller : controllers) {
    if (Controllers().count(controller) != 0) controller->ForgetClass(cls);
  }
}

}  // namespace Korv::Db
