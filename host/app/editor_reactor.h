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
//
// A reactor may remove itself (or another) while it is told: removed
// reactors are not told again.

#include <cstdint>

#include "host/export.h"
#include "host/rx/rx_object.h"

class KrDbDatabase;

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

  // Called from inside a notification that announces something the host is
  // about to do: asks the host not to do it. Notifications that cannot be
  // refused ignore it.
  void veto() noexcept { vetoed_ = true; }

 private:
  friend class KrEditor;
  bool vetoed_ = false;
};
