#pragma once

// The headless host as korv runs it: one host session (drive table, module
// path, support path), the reference search path, and the reference service
// KrXrefService.krx loaded through the host's dynamic linker, as the real
// host loads it (its entry point gets the host's messages), and after it
// korv's client of the service, KorvClient.krx (apps/korv/module_client.h),
// from the same module path. Everything is put
// back when the runtime goes: the session ends (documents closed, the module
// sent its quit and unload messages and unloaded) and the search path is
// restored. One at a time; not copyable.

#include <memory>
#include <string>
#include <vector>

class KrApDocument;

namespace Korv::App {
class Session;
}

namespace Korv::Cli {

class ModuleClient;

struct HostOptions {
  // Drives and shares to add, each "X:=/folder" or "\\server\share=/folder".
  std::vector<std::string> drives;
  // Native folders modules are loaded from. Empty: KORV_MODULE_PATH when
  // set, else DefaultModuleFolder().
  std::vector<std::string> modulePath;
  // Native folders searched for attached drawings after their own folders.
  // Empty: the host's setting (KORV_XREF_PATH).
  std::vector<std::string> xrefPath;
};

// The module korv loads.
inline constexpr wchar_t kServiceModule[] = L"KrXrefService.krx";

// Where korv looks for its modules when told nothing: found from korv's own
// executable, so that no setting is needed. An installed korv
// (<prefix>/bin/korv) has them in <prefix>/lib/korv/modules; in the build
// tree they sit beside korv (when that folder does not exist). Empty when
// the executable cannot be found.
std::string DefaultModuleFolder();

class HostRuntime {
 public:
  // Starts the session and loads the module. Throws Failure: exit 2 for a
  // drive or folder option that cannot be taken, exit 1 when the module does
  // not load (the message names the module path searched and the cause).
  explicit HostRuntime(HostOptions const& options);
  HostRuntime(HostRuntime const&) = delete;
  HostRuntime& operator=(HostRuntime const&) = delete;
  ~HostRuntime();

  // Opens the drawing at a native path as a document (it becomes the
  // current one). Throws Failure naming `nativePath` and the cause: no such
  // file, a folder, a file that is not a readable drawing (with the place of
  // the fault). Nothing is written either way.
  KrApDocument& Open(std::string const& nativePath);

  Korv::App::Session& session() const noexcept { return *session_; }
  // korv's client of the module; good while the runtime lives.
  ModuleClient const& client() const noexcept { return *client_; }

 private:
  void LoadModule(wchar_t const* fileName, std::string const& moduleSource);

  std::unique_ptr<Korv::App::Session> session_;
  ModuleClient const* client_ = nullptr;
  std::vector<std::wstring> savedSearchPath_;
};

}  // namespace Korv::Cli
