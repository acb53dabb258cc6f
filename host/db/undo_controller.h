#pragma once

// The undo record of one database, with its redo record.
//
// Recording. While recording is on, the first change of an object in an
// undo group records the object's state before it (what it files for the
// undo filer, and whether it is erased), and every append is recorded. A
// change made while no group is open is a group of its own. Recording a
// change (a new undo group taking its first record) drops the redo record:
// what was undone can no longer be taken forward over a new change.
// Changes made while recording is off record nothing and leave the redo
// record alone (host bookkeeping, such as a long transaction's object).
//
// undo() takes the last closed group back, newest change first: before an
// object's state is put back, its current state is filed (undo filer) into
// a redo group; changed objects then replay their recorded state through
// dwgInFields; erased ones are un-erased; appended objects are taken out of
// the database. redo() plays the last redo group forward the same way (and
// files an undo group as it goes, so UNDO, REDO, UNDO works).
//
// An object whose append is undone is kept out of the database, not
// destroyed, so that redo brings it back under the same id: while kept, its
// id answers as a stale id does (not valid, erased, opens answer
// eUnknownObjectId, not in its database's objects or its owner's list), it
// is not counted as open, and nobody can reach it. Redo puts it back where
// it was (its owner's list, the block it inserts). When the redo group that
// keeps it is dropped (a new change, clear(), the database's destruction)
// the object is destroyed and its reactors hear goodbye then.
//
// Reactors are told as for any change: objectUnAppended / objectReAppended,
// objectErased, objectModified, and the objects' own reactors erased and
// modified. isUndoing() is true while undo() or redo() runs (a redo is undo
// playback too, as hosts report it; isRedoing() tells them apart), and each
// object's isUndoing() is true while its state is put back.
//
// Not copyable; owned by the database. Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;
class KrRxClass;

namespace Korv::Db {
struct ObjectAccess;
struct ObjectState;
}

class KORV_HOST_API KrDbUndoController {
 public:
  explicit KrDbUndoController(KrDbDatabase* database);
  KrDbUndoController(KrDbUndoController const&) = delete;
  KrDbUndoController& operator=(KrDbUndoController const&) = delete;
  // Destroys the objects the redo record keeps (see clear()).
  ~KrDbUndoController();

  // The undo-recording switch; on for a new database.
  bool undoRecording() const noexcept { return recording_; }
  void setUndoRecording(bool recording) noexcept { recording_ = recording; }

  // Groups nest: only the outermost begin and end delimit a group.
  void beginUndoGroup();
  // An end without a begin is eInvalidInput.
  Korv::ErrorStatus endUndoGroup();
  bool isGroupOpen() const noexcept { return depth_ > 0; }

  // Closed groups that undo() can take back.
  std::size_t undoGroupCount() const noexcept;
  // Takes the last closed group back. eNothingToUndo when there is none;
  // eInvalidInput while a group is open. An object that cannot be put back
  // because it is open is skipped, and its open status is the result (the
  // rest of the group is still taken back; the skipped object has no part
  // in the redo group). With keepForRedo false no redo group is made (a
  // failed command's changes are rolled back, not undone by the user) and
  // the objects whose append is taken back are destroyed at once.
  Korv::ErrorStatus undo(bool keepForRedo = true);

  // Groups that redo() can take forward, newest undone last.
  std::size_t redoGroupCount() const noexcept { return redo_.size(); }
  // Takes the last undone group forward. eNothingToUndo when there is
  // nothing to redo; eInvalidInput while a group is open. Skips open
  // objects as undo() does. The group goes back onto the undo record.
  Korv::ErrorStatus redo();

  // Forgets every undo and redo group (a read of a drawing file does this);
  // objects kept for redo are destroyed.
  void clear() noexcept;
  // True while undo() or redo() runs.
  bool isUndoing() const noexcept { return undoing_; }
  // True while redo() runs.
  bool isRedoing() const noexcept { return redoing_; }

 private:
  friend struct Korv::Db::ObjectAccess;
  // One step of a group (defined in the source): put a filed state back,
  // take an appended object out, or put a kept one back.
  struct Step;
  struct Group {
    std::vector<Step> steps;
    std::unordered_set<std::uint64_t> recorded;
    bool closed = false;
    Group();
    Group(Group&&) noexcept;
    Group& operator=(Group&&) noexcept;
    ~Group();
  };
  // Plays `group` newest step first; the inverse steps go to `inverse`
  // when it is not null.
  Korv::ErrorStatus Play(Group& group, Group* inverse);
  void DropRedo() noexcept;
  // Drops the redo record when it keeps an object of `cls` (its class is
  // going away: the object must not outlive its code).
  void ForgetClass(KrRxClass const* cls) noexcept;

  KrDbDatabase* database_;
  bool recording_ = true;
  bool undoing_ = false;
  bool redoing_ = false;
  int depth_ = 0;
  std::vector<Group> groups_;
  std::vector<Group> redo_;
};
