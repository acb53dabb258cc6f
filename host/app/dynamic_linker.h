#pragma once

// The host's dynamic linker: loads modules (.krx, .zdx and .qrx shared
// objects), talks to them through their entry point, and unloads them.
//
// A module exports
//   extern "C" unsigned krrxEntryPoint(unsigned message, void* packet);
// and may export
//   extern "C" unsigned krrxGetApiVersion(unsigned hostVersion);
// Loading calls krrxGetApiVersion (when exported) with the host's interface
// version, then the entry point with kInitialise and the module's packet:
// the linker's record of the module, which the module passes back to
// unlockApplication() and registerAppMDIAware(). An answer of 0 is success.
// The host sends kDrawingLoaded / kDrawingUnloaded (packet: the document) as
// documents come and go, with the working database set to the document's;
// kQuit once, when the session ends; kUnload before the module goes.
//
// Modules are found on the module path only: a bare file name is looked for
// in each of its folders in order (case-insensitively, as host paths are);
// a full host path ("Z:\opt\mods\a.krx") is taken as it stands; anything
// else, notably a relative path with a folder, is refused, so a module is
// never loaded from the current folder. A module stays locked (unloadable
// only when the session ends) until it unlocks itself. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"
#include "host/rx/rx_object.h"

namespace Korv::App {

// The messages of a module's entry point.
enum ModuleMessage : unsigned {
  kInitialise = 1,
  kUnload = 2,
  kDrawingLoaded = 3,
  kDrawingUnloaded = 4,
  kInvokeFunction = 5,
  kQuit = 13,
};

// The interface version the host passes to krrxGetApiVersion (25.0).
inline constexpr unsigned kHostApiVersion = 0x190000;

using ModuleEntryPoint = unsigned (*)(unsigned message, void* packet);
using ModuleApiVersion = unsigned (*)(unsigned hostVersion);

namespace Detail {
// The record of the module whose entry point is running, or null; the
// service registration uses it to know which module a service belongs to.
void* ModuleInCall() noexcept;
}  // namespace Detail

}  // namespace Korv::App

class KORV_HOST_API KrRxDynamicLinker : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrRxDynamicLinker);

 public:
  // `modulePath`: the host folders modules are loaded from, in order.
  explicit KrRxDynamicLinker(std::vector<std::wstring> modulePath = {});
  KrRxDynamicLinker(KrRxDynamicLinker const&) = delete;
  KrRxDynamicLinker& operator=(KrRxDynamicLinker const&) = delete;
  // Ends every module still loaded, as quitAndUnloadAll().
  ~KrRxDynamicLinker() override;

  std::vector<std::wstring> const& modulePath() const noexcept { return modulePath_; }
  void setModulePath(std::vector<std::wstring> folders) { modulePath_ = std::move(folders); }

  // Loads and initialises a module. eOk also when it is loaded already
  // (nothing is sent again). Failures: eModuleBadName, eModuleNotFound,
  // eModuleNotLoadable (not a shared object), eModuleNoEntryPoint,
  // eModuleInitFailed (the module is sent kUnload and taken out again). With
  // `printErrors` the cause is written to the command line. `asCommand`
  // says the user asked for it by command; it changes nothing here.
  Korv::ErrorStatus load(const wchar_t* fileName, bool printErrors, bool asCommand = false);
  bool loadModule(const wchar_t* fileName, bool printErrors, bool asCommand = false) {
    return load(fileName, printErrors, asCommand) == Korv::eOk;
  }

  // Sends kUnload and unloads the module named by its file name (any case)
  // or full host path. eModuleNotLoaded, eModuleLocked (it never unlocked
  // itself), eModuleUnloadRefused (it answered kUnload with an error and
  // stays). Services the module left registered are removed with it.
  Korv::ErrorStatus unload(const wchar_t* fileName, bool printErrors, bool asCommand = false);
  bool unloadModule(const wchar_t* fileName, bool printErrors, bool asCommand = false) {
    return unload(fileName, printErrors, asCommand) == Korv::eOk;
  }

  // A module's packet identifies it. False for a packet that is no loaded
  // module's.
  bool unlockApplication(void* appId);
  bool lockApplication(void* appId);
  bool registerAppMDIAware(void* appId);
  bool isApplicationLocked(const wchar_t* fileName) const;
  bool isAppMDIAware(const wchar_t* fileName) const;
  // What the module's krrxGetApiVersion answered (0 when it exports none).
  unsigned moduleApiVersion(const wchar_t* fileName) const;

  // The address of `symbolName` exported by the module that registered the
  // service `serviceName`; null when no such service, the service belongs to
  // no loaded module, or the module does not export the symbol.
  void* getSymbolAddress(const wchar_t* serviceName, const wchar_t* symbolName) const;

  bool isModuleLoaded(const wchar_t* fileName) const;
  // Full host paths of the loaded modules, in load order.
  std::vector<std::wstring> loadedModules() const;

  // Host-internal: sends a message to every loaded module in load order.
  // A module that answers an error or throws is reported on the command
  // line; the others still get the message.
  void sendToAll(Korv::App::ModuleMessage message, void* packet);
  // Host-internal, at the end of a session: kQuit to every module, then each
  // is sent kUnload and unloaded, newest first, locked or not.
  void quitAndUnloadAll();

  struct Module;

 private:
  Module* Find(const wchar_t* fileName) const;
  Module* FindRecord(void const* appId) const;
  Korv::ErrorStatus Resolve(const wchar_t* fileName, std::wstring& hostPath, std::string& nativePath) const;
  void Remove(Module* module);

  std::vector<std::wstring> modulePath_;
  std::vector<std::unique_ptr<Module>> modules_;
};

// The session's dynamic linker (the "DynamicLinker" of the system
// registry); null while no session runs.
KORV_HOST_API KrRxDynamicLinker* krrxDynamicLinker();

// Loads and unloads through the session's dynamic linker; false when no
// session runs.
KORV_HOST_API bool krrxLoadModule(const wchar_t* fileName, bool printErrors, bool asCommand = false);
KORV_HOST_API bool krrxUnloadModule(const wchar_t* fileName, bool asCommand = false);

namespace Korv::App {
// The module folders named by the KORV_MODULE_PATH setting (native folders
// separated by ':'), as host paths; folders no drive covers are left out.
// The current folder is never among them.
KORV_HOST_API std::vector<std::wstring> ModulePathFromEnvironment();
}  // namespace Korv::App
