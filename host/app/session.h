#pragma once

// The host session: one object that brings the whole headless host up and
// takes it down again, so that a test or korv starts from a clean host and
// leaves nothing behind.
//
// Start-up, in order: the drive table gets the session's drives; the system
// registry gets the service dictionary, the dynamic linker (with the module
// path), the editor (with the support path, the drawing folder and the
// system variables' starting values) and the command stack (with the host's
// commands); the document manager and the long-transaction manager start;
// the command line and the input queue are emptied.
// Shut-down, in order: every document is closed (modules hear
// kDrawingUnloaded), every module is sent kQuit and then unloaded, the
// managers and the registry's entries go, and the drive table is as it was.
//
// One session at a time: making a second while one runs throws
// std::logic_error. Not copyable. Main thread only.
//
// A session may be left to the exit handlers (a program's static): the
// host's own state outlives it, and a session that still runs when the
// process exits is shut down before the statics of the modules it loaded
// are destroyed, so that they still hear kQuit with their state intact.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/export.h"

class KrApDocManager;
class KrApLongTransactionManager;
class KrEdCommandStack;
class KrEditor;
class KrRxDynamicLinker;

namespace Korv::App {

namespace Detail {
// Host-internal, for the dynamic linker once a module has started: when the
// process exits with a session still running, the session is shut down
// before whatever was made until now (the module's statics among them) is
// destroyed.
void EndSessionFirstAtExit();
// The exit handler that does it.
void EndSessionAtExit();
}  // namespace Detail

struct KORV_HOST_API SessionSettings {
  // Host folders modules are loaded from; when not set, the KORV_MODULE_PATH
  // setting (host/app/dynamic_linker.h).
  std::optional<std::vector<std::wstring>> modulePath;
  // Drives and shares to add, in the KORV_DRIVES form ("X:=/folder;...").
  std::string drives;
  // Host folders kredFindFile searches.
  std::vector<std::wstring> supportPath;
  // The folder of drawings not saved yet; when empty, the current folder.
  std::wstring drawingFolder;
};

class KORV_HOST_API Session {
 public:
  explicit Session(SessionSettings settings = {});
  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;
  ~Session();

  // The running session, or null.
  static Session* Current() noexcept;

  KrApDocManager& documents() const noexcept { return *documents_; }
  KrEditor& editor() const noexcept { return *editor_; }
  KrRxDynamicLinker& linker() const noexcept { return *linker_; }
  KrEdCommandStack& commands() const noexcept { return *commands_; }
  KrApLongTransactionManager& longTransactions() const noexcept { return *longTransactions_; }

  // The host's idle point: runs what is queued to idle documents
  // (sendStringToExecute, kds_queueexpr); answers how many strings ran.
  std::size_t RunIdle();

 private:
  friend void Detail::EndSessionAtExit();
  // The shut-down above; once only.
  void End();
  bool ended_ = false;
  KrApDocManager* documents_ = nullptr;
  KrEditor* editor_ = nullptr;
  KrRxDynamicLinker* linker_ = nullptr;
  KrEdCommandStack* commands_ = nullptr;
  KrApLongTransactionManager* longTransactions_ = nullptr;
  std::vector<std::pair<std::wstring, std::string>> savedDrives_;
};

}  // namespace Korv::App
