/*
 * Switches a database's undo recording off and later back to the state found, with a flag that
 * pairs the two calls.
 */
#include "xrefservice/hostutil/undo_switch.h"

#include "host/app/document.h"
#include "host/db/database.h"
#include "host/db/undo_controller.h"

namespace KrxUtil::Detail {

namespace {
KrDbUndoController* ControllerOf(KrApDocument const& document) {
  KrDbDatabase* const database = document.database();
  return database != nullptr ? database->undoController() : nullptr;
}
}  // namespace

void UndoSwitch::Off(KrApDocument const& document) {
  if (switched_) return;
  KrDbUndoController* const undo = ControllerOf(document);
  // The flag stays false here, so a later Restore() does nothing.
  if (undo == nullptr) return;
  wasRecording_ = undo->undoRecording();
  undo->setUndoRecording(false);
  switched_ = true;
}

void UndoSwitch::Restore(KrApDocument const& document) {
  if (!switched_) return;
  // Cleared first, so a repeated Restore() has no effect and Off() can be used again.
  switched_ = false;
  if (KrDbUndoController* const undo = ControllerOf(document)) undo->setUndoRecording(wasRecording_);
}

}  // namespace KrxUtil::Detail
