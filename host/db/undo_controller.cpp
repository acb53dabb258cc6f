#include "host/db/undo_controller.h"

#include <algorithm>

#include "host/db/database.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/db/transaction_manager.h"

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectState;
using Korv::Db::ObjectTable;

KrDbUndoController::KrDbUndoController(KrDbDatabase* database) : database_(database) {}

KrDbUndoController::~KrDbUndoController() = default;

void KrDbUndoController::beginUndoGroup() {
  if (depth_++ == 0) groups_.emplace_back();
}

Korv::ErrorStatus KrDbUndoController::endUndoGroup() {
  if (depth_ == 0) return Korv::eInvalidInput;
  if (--depth_ == 0) {
    if (groups_.back().records.empty()) {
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
  depth_ = 0;
}

Korv::ErrorStatus KrDbUndoController::undo() {
  if (depth_ > 0) return Korv::eInvalidInput;
  if (groups_.empty()) return Korv::eNothingToUndo;
  Group const group = std::move(groups_.back());
  groups_.pop_back();
  Korv::ErrorStatus result = Korv::eOk;
  undoing_ = true;
  for (auto record = group.records.rbegin(); record != group.records.rend(); ++record) {
    KrDbObject* const object = ObjectTable::Find(record->id);
    if (object == nullptr) continue;
    if (ObjectAccess::IsCounted(*object)) {
      // Someone holds it open: putting its state back under them would
      // change an object they are working on.
      if (result == Korv::eOk) result = object->isWriteEnabled() ? Korv::eWasOpenForWrite : Korv::eWasOpenForRead;
      continue;
    }
    if (record->kind == ObjectState::Kind::kAppended) {
      ObjectAccess::UnAppend(*object);
    } else {
      ObjectAccess::Restore(*object, *record);
    }
  }
  undoing_ = false;
  return result;
}

namespace Korv::Db {

void ObjectAccess::Record(KrDbDatabase& database, ObjectState const& state) {
  KrDbUndoController& undo = *database.undo_;
  if (undo.recording_ && !undo.undoing_) {
    if (undo.depth_ == 0) {
      KrDbUndoController::Group group;
      group.records.push_back(state);
      group.closed = true;
      undo.groups_.push_back(std::move(group));
    } else {
      KrDbUndoController::Group& group = undo.groups_.back();
      if (state.kind == ObjectState::Kind::kAppended || group.recorded.insert(state.id.value()).second) {
        group.records.push_back(state);
      }
    }
  }
  KrDbTransactionManager& transactions = *database.transactions_;
  if (!transactions.stack_.empty()) {
    KrDbTransaction& top = *transactions.stack_.back();
    if (state.kind == ObjectState::Kind::kAppended || top.recorded_.insert(state.id.value()).second) {
      top.records_.push_back(state);
    }
  }
}

}  // namespace Korv::Db
