#pragma once

// The undo record of one database. While recording is on, the first change
// of an object in an undo group records the object's state before it (what
// it files for the undo filer, and whether it is erased), and every append
// is recorded. undo() takes the last group back, newest change first:
// changed objects replay their recorded state through dwgInFields with an
// undo filer, appended objects are taken out of the database (their ids go
// stale), erased ones are un-erased; isUndoing() is true for each object
// while its state is put back, and the reactors are told as for any change.
//
// A change made while no group is open is a group of its own. Not
// copyable; owned by the database.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "host/db/error_status.h"
#include "host/export.h"

class KrDbDatabase;

namespace Korv::Db {
struct ObjectAccess;
struct ObjectState;
}

class KORV_HOST_API KrDbUndoController {
 public:
  explicit KrDbUndoController(KrDbDatabase* database);
  KrDbUndoController(KrDbUndoController const&) = delete;
  KrDbUndoController& operator=(KrDbUndoController const&) = delete;
  ~KrDbUndoController();

  // The undo-recording switch; on for a new database.
  bool undoRecording() const noexcept { return recording_; }
  void setUndoRecording(bool recording) noexcept { recording_ = recording; }

  // Groups nest: only the outermost begin and end delimit a group.
  void beginUndoGroup();
  // eNothingToUndo style misuse: an end without a begin is eInvalidInput.
  Korv::ErrorStatus endUndoGroup();
  bool isGroupOpen() const noexcept { return depth_ > 0; }

  // Closed groups that undo() can take back.
  std::size_t undoGroupCount() const noexcept;
  // Takes the last closed group back. eNothingToUndo when there is none;
  // eInvalidInput while a group is open. An object that cannot be put back
  // because it is open is skipped, and its open status is the result (the
  // rest of the group is still taken back).
  Korv::ErrorStatus undo();
  // Forgets every group (a read of a drawing file does this).
  void clear() noexcept;
  // True while undo() runs.
  bool isUndoing() const noexcept { return undoing_; }

 private:
  friend struct Korv::Db::ObjectAccess;
  struct Group {
    std::vector<Korv::Db::ObjectState> records;
    std::unordered_set<std::uint64_t> recorded;
    bool closed = false;
  };
  Group& Current();
  void CloseImplicitGroup();

  KrDbDatabase* database_;
  bool recording_ = true;
  bool undoing_ = false;
  int depth_ = 0;
  std::vector<Group> groups_;
};
