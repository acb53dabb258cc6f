#pragma once

// Operations on attached drawings, as the host's editor offers them to
// modules: reload, unload, the graph of the current drawing, the file
// change test, the file lock of a loaded reference, and the queries about
// references that drawing comparison and tracing attach.
//
// `database` is the host drawing worked on; null means the current
// document's database (the working database when there is no document).
// Ids name reference blocks of that drawing or of drawings loaded for it.
// `quiet` is the host's choice of whether to report on the command line;
// the headless host reports nothing either way.

#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;
class KrDbXrefGraph;

// Re-reads the references' files from disk, with everything nested in them
// (see Korv::Xref::ReferenceSet::Reload): a changed, moved or repaired file
// shows. The editor's reactors are told what -XREF Reload tells them
// (Korv::Xref::ReloadOrUnloadReferences), whoever asks for the reload. eNullObjectId for a null id, Korv::Xref::eXrefNotAReference for an
// id that names no reference of the drawing (nothing is reloaded then);
// eNoDatabase when there is no drawing. A file that still cannot be read
// is no failure: the reference's status says so.
KORV_HOST_API Korv::ErrorStatus kredXrefReload(KrDbObjectIdArray const& ids, bool quiet = true,
                                               KrDbDatabase* database = nullptr);
// By block name (compared without regard to case): the host drawing's own
// reference of that name, else the first loaded drawing's (in load order).
// Korv::Xref::eXrefNameNotFound when none has one (an empty name too).
KORV_HOST_API Korv::ErrorStatus kredXrefReload(const wchar_t* name, bool quiet = true,
                                               KrDbDatabase* database = nullptr);
// Unloads the reference (see Korv::Xref::ReferenceSet::Unload), telling
// the reactors what -XREF Unload tells them; the name is found as for
// kredXrefReload.
KORV_HOST_API Korv::ErrorStatus kredXrefUnload(const wchar_t* name, bool quiet = true,
                                               KrDbDatabase* database = nullptr);
KORV_HOST_API Korv::ErrorStatus kredXrefUnload(KrDbObjectIdArray const& ids, bool quiet = true,
                                               KrDbDatabase* database = nullptr);

// The graph of the current document's drawing (krdbGetHostDwgXrefGraph with
// file times checked). eNoDatabase when there is none.
KORV_HOST_API Korv::ErrorStatus kredGetCurDwgXrefGraph(KrDbXrefGraph& graph, bool includeGhosts = false);

// `changed` becomes true when the file of the loaded reference is newer on
// disk than the copy loaded; false for a reference that is not loaded.
// eNullObjectId, Korv::Xref::eXrefNotAReference.
KORV_HOST_API Korv::ErrorStatus kredXrefNotifyCheckFileChanged(KrDbObjectId blockTableRecordId, bool& changed);

// The file lock of a loaded reference. Load controls (XLOADCTL): 0 the
// file was read whole, 1 the file stays locked by the host while loaded
// (an exclusive advisory lock), 2 a copy was read. The lock takes an exclusive advisory lock on the file
// (other hosts that honour it cannot write it) and gives it back when
// released or destroyed. Not copyable.
class KORV_HOST_API KrEdXrefFileLock {
 public:
  KrEdXrefFileLock();
  KrEdXrefFileLock(KrEdXrefFileLock const&) = delete;
  KrEdXrefFileLock& operator=(KrEdXrefFileLock const&) = delete;
  ~KrEdXrefFileLock();

  // The load control the reference was loaded under; 0 for one that is not
  // loaded. eNullObjectId, Korv::Xref::eXrefNotAReference.
  Korv::ErrorStatus xloadctlType(int& type, KrDbObjectId blockTableRecordId) const;
  // Locks the loaded reference's file. The editor's reactors are told first
  // (KrEditorReactor::xrefLockFileWillStart) and may veto. `type` becomes
  // the load control of the lock: the reference's, or 0 when the file was
  // not locked (not loaded, vetoed, the file cannot be opened, or someone
  // else holds the lock; then eOk still, nothing held). A lock already held
  // is released first. The lock that the host keeps on a file loaded under
  // load control 1 is taken over: releasing it then frees the file.
  Korv::ErrorStatus lockFile(int& type, KrDbObjectId blockTableRecordId);
  // Gives the lock back (unlock) and closes the file (closeFile); `type`
  // becomes 0 when nothing is held any more. eOk also when nothing was held.
  Korv::ErrorStatus releaseFile(int& type, bool unlock = true, bool closeFile = true);

  bool isLocked() const noexcept { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  int type_ = 0;
};

// References that drawing comparison attaches (to show another version
// beside the drawing) and that tracing attaches are the host's own
// helpers, not the user's references: modules leave them out.
KORV_HOST_API bool krdbIsComparedReference(KrDbObjectId blockTableRecordId);
KORV_HOST_API bool krdbiSkipDisplayForTrace(KrDbObjectId blockTableRecordId);
// True while a trace attach runs (Korv::Xref::TraceAttachScope).
KORV_HOST_API bool krdbiIsTraceAttachInProgress();
// The block of the attach running in `database`: the reference block
// that the attach makes, which ends its chain of attach notifications;
// null when no attach runs there (Korv::Xref::AttachScope).
KORV_HOST_API KrDbObjectId krdbiGetTerminatorBlockId(KrDbDatabase const* database);

namespace Korv::Xref {

// Reloads (or unloads) references of `host` as a reload (unload) of the
// reference commands does, with the notifications host/xref/xref_commands.h
// lists for it: referenceSubcommandStarts, the item notification's
// kXrefBegins, kXrefItemWillChange per block, then -- the unloaded flag
// changed (recorded for undo), the files loaded or let go -- kXrefItemChanged
// per block and kXrefEnded, or kXrefAborted when the loader fails. Ids are
// checked first (eNullObjectId, eXrefNotAReference): then nothing is told
// nor done. The reload and unload functions above and the commands share it.
KORV_HOST_API ErrorStatus ReloadOrUnloadReferences(KrDbDatabase& host, KrDbObjectIdArray const& ids, bool reload);

// Host-internal, for the features that attach such references (and tests).
KORV_HOST_API void MarkComparedReference(KrDbObjectId blockTableRecordId, bool compared);
KORV_HOST_API void MarkTraceReference(KrDbObjectId blockTableRecordId, bool trace);

// A trace attach runs while one lives. Scopes nest.
class KORV_HOST_API TraceAttachScope {
 public:
  TraceAttachScope();
  TraceAttachScope(TraceAttachScope const&) = delete;
  TraceAttachScope& operator=(TraceAttachScope const&) = delete;
  ~TraceAttachScope();
};

// An attach of `block` runs in `database` while one lives; the previous
// one (a nested attach's) is put back after.
class KORV_HOST_API AttachScope {
 public:
  AttachScope(KrDbDatabase const* database, KrDbObjectId block);
  AttachScope(AttachScope const&) = delete;
  AttachScope& operator=(AttachScope const&) = delete;
  ~AttachScope();

 private:
  KrDbDatabase const* database_;
  KrDbObjectId previous_;
};

}  // namespace Korv::Xref
