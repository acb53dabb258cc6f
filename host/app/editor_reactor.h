#pragma once

// What the host's editor tells the reactors attached to it (KrEditor,
// host/app/editor.h). Each notification does nothing by default; a reactor
// overrides those it wants. Notifications arrive on the main thread, inside
// the host operation they report, in the order the operation runs:
//   a command:     commandWillStart, what the command itself raises (drawing
//                  open, save, ...), then commandEnded, commandCancelled or
//                  commandFailed, always with the same name;
//   a drawing open: beginDwgOpen, databaseConstructed, endDwgOpen;
//   a save:        beginSave, then saveComplete or abortSave;
//   a close:       beginDocClose, then databaseToBeDestroyed;
//   a variable:    sysVarWillChange, then sysVarChanged.
//   a reference subcommand (attach, overlay, detach, reload, unload, path;
//                  host/xref/xref_commands.h gives each one's sequence):
//                  referenceSubcommandStarts with its code and the blocks
//                  it is about, then the item notification of its kind with
//                  activity kXrefBegins, one kXrefItemWillChange and one
//                  kXrefItemChanged per block it works on, and kXrefEnded
//                  (or kXrefAborted when it gives up). An attach also tells
//                  attachBegins, attachOver and attachTerminator once the
//                  drawing is read, before its kXrefEnded.
//
// A reactor may remove itself (or another) while it is told: removed
// reactors are not told again.

#include <cstdint>

#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/export.h"
#include "host/rx/rx_object.h"

class KrDbDatabase;

namespace KrEd {

// What referenceSubcommandStarts reports.
enum XrefSubcommand : int {
  kXrefAttach = 0,
  kXrefDetach = 2,
  kXrefOverlay = 3,
  kXrefUnload = 7,
  kXrefReload = 8,
  kXrefPath = 9,
  kXrefBind = 10,
};

// The step an item notification reports. kXrefBinding comes between the
// items of a bind, while the bound drawing's objects are merged in.
enum XrefActivity : int {
  kXrefBegins = 0,
  kXrefItemWillChange = 2,
  kXrefItemChanged = 3,
  kXrefEnded = 4,
  kXrefBinding = 5,
  kXrefAborted = 6,
};

}  // namespace KrEd

class KORV_HOST_API KrEditorReactor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrEditorReactor);

 public:
  KrEditorReactor() = default;
  KrEditorReactor(KrEditorReactor const&) = delete;
  KrEditorReactor& operator=(KrEditorReactor const&) = delete;
  ~KrEditorReactor() override;

  virtual void commandWillStart(const wchar_t* commandName);
  virtual void commandEnded(const wchar_t* commandName);
  virtual void commandCancelled(const wchar_t* commandName);
  virtual void commandFailed(const wchar_t* commandName);

  virtual void lispWillStart(const wchar_t* expression);
  virtual void lispEnded();
  virtual void lispCancelled();

  // The file name as the user gave it (it may carry double quotes).
  virtual void beginDwgOpen(const wchar_t* fileName);
  virtual void endDwgOpen(const wchar_t* fileName, KrDbDatabase* database);
  virtual void databaseConstructed(KrDbDatabase* database);
  virtual void databaseToBeDestroyed(KrDbDatabase* database);

  // `name` in upper case.
  virtual void sysVarWillChange(const wchar_t* name);
  virtual void sysVarChanged(const wchar_t* name, bool success);

  virtual void pickfirstModified();
  virtual void dwgViewResized(std::int64_t view);
  virtual void beginDocClose(KrDbDatabase* database);
  virtual void modelessOperationWillStart(const wchar_t* context);
  virtual void modelessOperationEnded(const wchar_t* context);

  virtual void beginSave(KrDbDatabase* database, const wchar_t* fileName);
  virtual void saveComplete(KrDbDatabase* database, const wchar_t* fileName);
  virtual void abortSave(KrDbDatabase* database);

  // Reference subcommands. `host` is the drawing worked on; ids are its
  // reference blocks. Texts and arrays are valid during the call only.
  //
  // `attached` has been read from `fileName` (its full path) to be
  // attached to `target`.
  virtual void attachBegins(KrDbDatabase* /*target*/, const wchar_t* /*fileName*/, KrDbDatabase* /*attached*/) {}
  // The attach to `target` has taken the drawing in.
  virtual void attachOver(KrDbDatabase* /*target*/) {}
  // The last notification of an attach's chain: `block` is the reference
  // block it made or added to (krdbiGetTerminatorBlockId answers it while
  // this is told).
  virtual void attachTerminator(KrDbObjectId /*block*/) {}
  // Attach and overlay items carry the full path of the drawing attached.
  virtual void attachItem(KrDbDatabase* /*host*/, int /*activity*/, const wchar_t* /*path*/) {}
  virtual void overlayItem(KrDbDatabase* /*host*/, int /*activity*/, const wchar_t* /*path*/) {}
  virtual void bindItem(KrDbDatabase* /*host*/, int /*activity*/, KrDbObjectId /*block*/) {}
  // kXrefBegins, kXrefEnded and kXrefAborted carry a null block.
  virtual void detachItem(KrDbDatabase* /*host*/, int /*activity*/, KrDbObjectId /*block*/) {}
  // `newPath`: the saved path being given (kXrefBegins, kXrefItemWillChange),
  // then the full path it names (kXrefItemChanged, kXrefEnded).
  virtual void pathItem(int /*activity*/, KrDbObjectId /*block*/, const wchar_t* /*newPath*/) {}
  virtual void reloadItem(KrDbDatabase* /*host*/, int /*activity*/, KrDbObjectId /*block*/) {}
  virtual void unloadItem(KrDbDatabase* /*host*/, int /*activity*/, KrDbObjectId /*block*/) {}
  // Told first, before anything is changed: a KrEd::XrefSubcommand and the
  // existing reference blocks the subcommand is about (for an attach, the
  // block it adds an instance to, if any).
  virtual void referenceSubcommandStarts(int /*subcommand*/, KrDbObjectIdArray const& /*blocks*/) {}
  // The host is about to lock the file of the loaded reference whose block
  // is `block`; veto() asks it not to.
  virtual void xrefLockFileWillStart(KrDbObjectId /*block*/) {}

  // Called from inside a notification that announces something the host is
  // about to do: asks the host not to do it. Notifications that cannot be
  // refused ignore it.
  void veto() noexcept { vetoed_ = true; }

 private:
  friend class KrEditor;
  bool vetoed_ = false;
};
