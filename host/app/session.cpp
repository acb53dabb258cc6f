/*
 * Brings the host's process-wide state up in the constructor and takes it down in End, which runs
 * from the destructor or from an exit handler, whichever comes first. The linker, editor and
 * command stack belong to the system registry and are deleted through Unregister, while the two
 * managers are deleted here directly after their Detail setters are cleared. The pointer `current`
 * marks the running session; it is set last on the way up and cleared last on the way down.
 */
#include "host/app/session.h"

#include <cstdlib>
#include <stdexcept>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/command_stack.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/app/long_transaction.h"
#include "host/app/system_registry.h"
#include "host/app/system_variables.h"
#include "host/db/host_application_services.h"
#include "host/platform/path_mapping.h"

namespace Korv::App {
namespace {

Session* current = nullptr;

// Puts an object the session made into the registry; the registry owns it.
template <typename T>
T* Register(const wchar_t* name, T* object) {
  // atPut hands back the entry it replaced, so an object already under the name is freed here;
  // with none, the delete of null does nothing.
  delete krrxSysRegistry()->atPut(name, object);
  return object;
}

void Unregister(const wchar_t* name) { delete krrxSysRegistry()->remove(name); }

}  // namespace

Session* Session::Current() noexcept { return current; }

Session::Session(SessionSettings settings) {
  if (current != nullptr) throw std::logic_error("a host session is running already");
  Korv::Platform::DriveTable& drives = Korv::Platform::Drives();
  // Copied before the session's own drives are added, because End rebuilds the table from this
  // copy.
  for (auto const& [root, folder] : drives.Entries()) savedDrives_.emplace_back(root, folder);
  if (!settings.drives.empty()) drives.MapFromSetting(settings.drives);

  CommandLine::Clear();
  InputQueue::Clear();
  krdbHostApplicationServices()->resetApplicationState();
  Register(kServiceDictionaryName, new KrRxDictionary);
  linker_ = Register(kDynamicLinkerName,
                     new KrRxDynamicLinker(settings.modulePath.value_or(ModulePathFromEnvironment())));
  editor_ = Register(kEditorName, new KrEditor);
  SetDefaultVariables(*editor_);
  editor_->setSupportPath(std::move(settings.supportPath));
  editor_->setDrawingFolder(settings.drawingFolder.empty() ? Korv::Platform::CurrentHostFolder()
                                                           : std::move(settings.drawingFolder));
  commands_ = Register(kCommandStackName, new KrEdCommandStack);
  CommandProcessor::AddHostCommands(*commands_);
  documents_ = new KrApDocManager;
  documents_->setExecutor(&CommandProcessor::Execute);
  Detail::SetDocManager(documents_);
  longTransactions_ = new KrApLongTransactionManager;
  Detail::SetLongTransactionManager(longTransactions_);
  current = this;
}

Session::~Session() { End(); }

void Session::End() {
  if (ended_) return;
  // Set before the work starts, so a second call returns at once, whether it comes from inside the
  // shut-down or from the destructor after an exit handler.
  ended_ = true;
  documents_->closeAll();
  // The managers and registry entries are still in place here, so modules can reach them while
  // they quit.
  linker_->quitAndUnloadAll();
  Detail::SetLongTransactionManager(nullptr);
  delete longTransactions_;
  Detail::SetDocManager(nullptr);
  delete documents_;
  // Entries leave in the reverse of the order in which the constructor registered them.
  Unregister(kCommandStackName);
  Unregister(kEditorName);
  Unregister(kDynamicLinkerName);
  Unregister(kServiceDictionaryName);
  krdbHostApplicationServices()->setWorkingDatabase(nullptr);
  krdbHostApplicationServices()->resetApplicationState();
  InputQueue::Clear();
  Korv::Platform::DriveTable& drives = Korv::Platform::Drives();
  drives.Reset();
  for (auto const& [root, folder] : savedDrives_) drives.Map(root, folder);
  current = nullptr;
}

namespace Detail {

void EndSessionAtExit() {
  // A session that has already ended cleared `current`, so a handler that runs later does nothing.
  if (current != nullptr) current->End();
}

void EndSessionFirstAtExit() {
  // Exit handlers run newest first: this one runs before anything made
  // until now is destroyed. One per module start; those after the first
  // find no session.
  if (current != nullptr) std::atexit(&EndSessionAtExit);
}

}  // namespace Detail

std::size_t Session::RunIdle() { return documents_->runQueued(); }

}  // namespace Korv::App
