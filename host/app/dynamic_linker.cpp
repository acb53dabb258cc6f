/*
 * Loads shared objects as modules, talks to them through one exported function and unmaps them
 * again. A load turns the name into a file, maps it, finds the entry point, records the module and
 * only then sends kInitialise, since the module may call back with its record as packet. Calls
 * into a module run under a ModuleCall, which ties services registered meanwhile to it, and in a
 * try block, so that an exception does not reach the host. Modules leave the list through
 * Remove(), which takes their services away before the code is unmapped.
 */
#include "host/app/dynamic_linker.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "host/app/app_status.h"
#include "host/app/command_line.h"
#include "host/app/session.h"
#include "host/app/system_registry.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"

KORV_RX_DEFINE_MEMBERS(KrRxDynamicLinker, KrRxObject, 0, 0, nullptr, L"")

// The linker's record of a loaded module; its address is the module's packet.
struct KrRxDynamicLinker::Module {
  std::wstring hostPath;
  std::wstring fileName;
  void* handle = nullptr;
  Korv::App::ModuleEntryPoint entryPoint = nullptr;
  unsigned apiVersion = 0;
  // A new module starts locked, so unload() refuses it until unlockApplication() is called with
  // its packet, which can happen as early as kInitialise.
  bool locked = true;
  bool mdiAware = false;
};

namespace Korv::App {
namespace {

void* moduleInCall = nullptr;

// Marks the module whose code runs, for the services it registers meanwhile.
class ModuleCall {
 public:
  // Calls nest: when module A loads module B from its own entry point, B is current until its call
  // ends, and then the destructor puts A back, also when the call throws.
  explicit ModuleCall(void* module) : previous_(moduleInCall) { moduleInCall = module; }
  ModuleCall(ModuleCall const&) = delete;
  ModuleCall& operator=(ModuleCall const&) = delete;
  ~ModuleCall() { moduleInCall = previous_; }

 private:
  void* previous_;
};

bool SameFileName(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

bool HasModuleExtension(std::wstring const& name) {
  std::wstring const extension = Util::Path::GetExtension(name);
  for (const wchar_t* allowed : {L".krx", L".zdx", L".qrx"}) {
    if (SameFileName(extension, allowed)) return true;
  }
  return false;
}

// A drive root ("C:\") or a share ("\\server\share\"): a path that does not
// depend on the current folder or drive.
bool IsFullHostPath(std::wstring const& path) {
  // C:\mods\a.krx has a separator at index 2 and is full; C:a.krx has a letter there and depends
  // on the drive's current folder.
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  // Two leading separators of either slant are enough. A single one, as in \mods\a.krx, names the
  // root of the current drive and does not count.
  return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

bool IsRegularFile(std::string const& nativePath) {
  struct stat info {};
  return ::stat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A symbol of the object itself, not of a library it depends on (dlsym
// searches those too, so a module linked against another module would
// otherwise answer the other's entry point).
void* OwnSymbol(void* handle, const char* name) {
  void* const address = ::dlsym(handle, name);
  if (address == nullptr) return nullptr;
  Dl_info symbolInfo{};
  link_map* map = nullptr;
  // dladdr tells which object the address lies in, and the link map names the object behind the
  // handle. Only when both names agree is the symbol the module's own; one found in a dependency
  // comes back as null.
  if (::dladdr(address, &symbolInfo) == 0 || symbolInfo.dli_fname == nullptr) return nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return nullptr;
  return std::string_view(map->l_name) == symbolInfo.dli_fname ? address : nullptr;
}

void Report(bool print, std::wstring const& text) {
  if (print) CommandLine::Write(text + L"\n");
}

}  // namespace

void* Detail::ModuleInCall() noexcept { return moduleInCall; }

std::vector<std::wstring> ModulePathFromEnvironment() {
  std::vector<std::wstring> folders;
  const char* const setting = std::getenv("KORV_MODULE_PATH");
  if (setting == nullptr) return folders;
  std::string_view rest(setting);
  // For /a::/b the first round takes /a and leaves :/b, the second finds the colon at 0 and skips
  // the empty entry, and the third finds no colon, takes /b and empties the rest, which ends the
  // loop. Path lists often read an empty entry as the current folder, so it must not get through.
  while (!rest.empty()) {
    std::size_t const colon = rest.find(':');
    std::string_view const entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (entry.empty()) continue;
    if (std::optional<std::wstring> host = Korv::Platform::ToHostPath(entry)) folders.push_back(std::move(*host));
  }
  return folders;
}

}  // namespace Korv::App

using Korv::App::CommandLine;
using Korv::App::ModuleCall;

KrRxDynamicLinker::KrRxDynamicLinker(std::vector<std::wstring> modulePath) : modulePath_(std::move(modulePath)) {}

KrRxDynamicLinker::~KrRxDynamicLinker() { quitAndUnloadAll(); }

Korv::ErrorStatus KrRxDynamicLinker::Resolve(const wchar_t* fileName, std::wstring& hostPath,
                                             std::string& nativePath) const {
  std::wstring const name(fileName);
  if (!Korv::App::HasModuleExtension(name)) return Korv::eModuleBadName;
  std::vector<std::wstring> candidates;
  if (Korv::App::IsFullHostPath(name)) {
    candidates.push_back(name);
  } else if (name.find_first_of(L"\\/:") != std::wstring::npos) {
    // A name such as C:a.krx or sub\a.krx is no full path yet holds a colon or a separator, so it
    // ends here before it can be joined to a module folder.
    return Korv::eModuleBadName;  // relative to the current folder or drive
  } else {
    for (std::wstring const& folder : modulePath_) candidates.push_back(Util::Path::Combine(folder, name));
  }
  // The first folder that has the file wins. A candidate that maps to no native path or is no
  // regular file is passed over, and the two results are written only on success.
  for (std::wstring const& candidate : candidates) {
    std::optional<std::string> native = Korv::Platform::ToNativePath(candidate);
    if (native && Korv::App::IsRegularFile(*native)) {
      hostPath = Korv::Platform::FullHostPath(candidate).value_or(candidate);
      nativePath = std::move(*native);
      return Korv::eOk;
    }
  }
  return Korv::eModuleNotFound;
}

// A full path is normalised and compared with the recorded paths, a bare name with the file names,
// both without regard to case. A relative path with a folder is compared as a file name and so
// matches nothing.
KrRxDynamicLinker::Module* KrRxDynamicLinker::Find(const wchar_t* fileName) const {
  if (fileName == nullptr) return nullptr;
  std::wstring const name(fileName);
  bool const byPath = Korv::App::IsFullHostPath(name);
  std::wstring const full = byPath ? Korv::Platform::FullHostPath(name).value_or(name) : name;
  for (auto const& module : modules_) {
    if (Korv::App::SameFileName(byPath ? module->hostPath : module->fileName, full)) return module.get();
  }
  return nullptr;
}

// Compares addresses and never reads through appId, so a stale or foreign pointer may be passed
// and simply gives null.
KrRxDynamicLinker::Module* KrRxDynamicLinker::FindRecord(void const* appId) const {
  for (auto const& module : modules_) {
    if (module.get() == appId) return module.get();
  }
  return nullptr;
}

Korv::ErrorStatus KrRxDynamicLinker::load(const wchar_t* fileName, bool printErrors, bool /*asCommand*/) {
  if (fileName == nullptr || *fileName == L'\0') return Korv::eModuleBadName;
  std::wstring const shown(fileName);
  std::wstring hostPath;
  std::string nativePath;
  Korv::ErrorStatus const resolved = Resolve(fileName, hostPath, nativePath);
  if (resolved == Korv::eModuleBadName) {
    Korv::App::Report(printErrors, L"Cannot load " + shown + L": not a module name the host loads.");
    return resolved;
  }
  if (resolved != Korv::eOk) {
    Korv::App::Report(printErrors, L"Cannot find module " + shown + L" on the module path.");
    return resolved;
  }
  std::wstring const baseName = Util::Path::GetFileName(hostPath);
  // Modules are told apart by file name here: a second file of the same name in another folder is
  // not loaded, and the answer is eOk.
  if (Find(baseName.c_str()) != nullptr) return Korv::eOk;

  // RTLD_NOW makes a missing symbol fail here instead of in the middle of a later call, and
  // RTLD_LOCAL keeps the module's symbols out of the look-ups of objects loaded after it. Static
  // constructors of the object run inside this call, before its ModuleCall is set.
  void* const handle = ::dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror hands its message out once and a later dl call may replace it, so it is read
    // straight away.
    const char* const why = ::dlerror();
    Korv::App::Report(printErrors, L"Cannot load " + hostPath + L": " +
                                       Util::MakeWideString(std::string_view(why != nullptr ? why : "not a module")));
    return Korv::eModuleNotLoadable;
  }
  auto const entryPoint =
      reinterpret_cast<Korv::App::ModuleEntryPoint>(Korv::App::OwnSymbol(handle, "krrxEntryPoint"));
  if (entryPoint == nullptr) {
    ::dlclose(handle);
    Korv::App::Report(printErrors, L"Cannot load " + hostPath + L": it has no entry point.");
    return Korv::eModuleNoEntryPoint;
  }
  auto module = std::make_unique<Module>();
  module->hostPath = hostPath;
  module->fileName = baseName;
  module->handle = handle;
  module->entryPoint = entryPoint;
  Module* const record = module.get();
  // Listed before its code is called: during kInitialise the module may pass its packet to
  // unlockApplication(), which looks for it in this list. The record is on the heap, so its
  // address stays the same when the vector grows.
  modules_.push_back(std::move(module));

  bool initialised = false;
  try {
    ModuleCall const call(record);
    if (auto const version =
            reinterpret_cast<Korv::App::ModuleApiVersion>(Korv::App::OwnSymbol(handle, "krrxGetApiVersion"))) {
      record->apiVersion = version(Korv::App::kHostApiVersion);
    }
    initialised = entryPoint(Korv::App::kInitialise, record) == 0;
  } catch (...) {
    initialised = false;
  }
  if (!initialised) {
    // Let it take back what it set up before failing, then drop it.
    try {
      ModuleCall const call(record);
      entryPoint(Korv::App::kUnload, record);
    } catch (...) {
    }
    Remove(record);
    Korv::App::Report(printErrors, L"Cannot load " + hostPath + L": its initialisation failed.");
    return Korv::eModuleInitFailed;
  }
  // What the module made while starting must outlive a session that ends
  // at exit.
  Korv::App::Detail::EndSessionFirstAtExit();
  return Korv::eOk;
}

void KrRxDynamicLinker::Remove(Module* module) {
  // Services it left behind would point symbol look-ups at unmapped code.
  if (KrRxDictionary* const services = krrxServiceDictionary()) {
    for (std::wstring const& key : services->keys()) {
      auto const* const service = KrRxService::cast(services->at(key.c_str()));
      if (service != nullptr && service->module() == module) delete services->remove(key.c_str());
    }
  }
  // Kept aside because erasing the entry frees the record, handle included, and dlclose comes
  // last.
  void* const handle = module->handle;
  auto const found = std::find_if(modules_.begin(), modules_.end(),
                                  [module](std::unique_ptr<Module> const& entry) { return entry.get() == module; });
  if (found != modules_.end()) modules_.erase(found);
  ::dlclose(handle);
}

Korv::ErrorStatus KrRxDynamicLinker::unload(const wchar_t* fileName, bool printErrors, bool /*asCommand*/) {
  Module* const module = Find(fileName);
  std::wstring const shown(fileName != nullptr ? fileName : L"");
  if (module == nullptr) {
    Korv::App::Report(printErrors, L"Module " + shown + L" is not loaded.");
    return Korv::eModuleNotLoaded;
  }
  // Checked before the call, so a locked module does not hear of the attempt.
  if (module->locked) {
    Korv::App::Report(printErrors, L"Module " + shown + L" is locked and cannot be unloaded.");
    return Korv::eModuleLocked;
  }
  bool refused = false;
  try {
    ModuleCall const call(module);
    refused = module->entryPoint(Korv::App::kUnload, module) != 0;
  } catch (...) {
    // A module that throws is treated as one that refuses: it stays mapped and listed, with its
    // services in place.
    refused = true;
  }
  if (refused) {
    Korv::App::Report(printErrors, L"Module " + shown + L" refused to unload.");
    return Korv::eModuleUnloadRefused;
  }
  Remove(module);
  return Korv::eOk;
}

bool KrRxDynamicLinker::unlockApplication(void* appId) {
  Module* const module = FindRecord(appId);
  if (module != nullptr) module->locked = false;
  return module != nullptr;
}

bool KrRxDynamicLinker::lockApplication(void* appId) {
  Module* const module = FindRecord(appId);
  if (module != nullptr) module->locked = true;
  return module != nullptr;
}

bool KrRxDynamicLinker::registerAppMDIAware(void* appId) {
  Module* const module = FindRecord(appId);
  if (module != nullptr) module->mdiAware = true;
  return module != nullptr;
}

bool KrRxDynamicLinker::isApplicationLocked(const wchar_t* fileName) const {
  Module const* const module = Find(fileName);
  return module != nullptr && module->locked;
}

bool KrRxDynamicLinker::isAppMDIAware(const wchar_t* fileName) const {
  Module const* const module = Find(fileName);
  return module != nullptr && module->mdiAware;
}

unsigned KrRxDynamicLinker::moduleApiVersion(const wchar_t* fileName) const {
  Module const* const module = Find(fileName);
  return module != nullptr ? module->apiVersion : 0;
}

// Goes from the service name to the service, from there to the packet noted with it, and on to the
// module's record and handle. A service whose packet is null or belongs to a module already gone
// stops at FindRecord().
void* KrRxDynamicLinker::getSymbolAddress(const wchar_t* serviceName, const wchar_t* symbolName) const {
  if (symbolName == nullptr) return nullptr;
  KrRxDictionary const* const services = krrxServiceDictionary();
  if (services == nullptr) return nullptr;
  auto const* const service = KrRxService::cast(services->at(serviceName));
  if (service == nullptr) return nullptr;
  Module const* const module = FindRecord(service->module());
  if (module == nullptr) return nullptr;
  return Korv::App::OwnSymbol(module->handle, Util::MakeNarrowString(std::wstring_view(symbolName)).c_str());
}

bool KrRxDynamicLinker::isModuleLoaded(const wchar_t* fileName) const { return Find(fileName) != nullptr; }

std::vector<std::wstring> KrRxDynamicLinker::loadedModules() const {
  std::vector<std::wstring> paths;
  for (auto const& module : modules_) paths.push_back(module->hostPath);
  return paths;
}

void KrRxDynamicLinker::sendToAll(Korv::App::ModuleMessage message, void* packet) {
  // A module may load or unload others while it handles the message: walk a
  // snapshot and skip whatever has gone meanwhile.
  std::vector<Module*> snapshot;
  for (auto const& module : modules_) snapshot.push_back(module.get());
  for (Module* const module : snapshot) {
    // The address alone is compared, so asking about a record already freed is allowed. A module
    // loaded during the walk is not in the snapshot and does not get this message.
    if (FindRecord(module) == nullptr) continue;
    bool failed = false;
    try {
      ModuleCall const call(module);
      failed = module->entryPoint(message, packet) != 0;
    } catch (...) {
      failed = true;
    }
    if (failed) {
      CommandLine::Write(L"Module " + module->fileName + L" failed on message " + std::to_wstring(message) + L".\n");
    }
  }
}

void KrRxDynamicLinker::quitAndUnloadAll() {
  sendToAll(Korv::App::kQuit, nullptr);
  // The last entry is fetched afresh each round, as a module may load or unload others while it
  // handles kUnload. The answer and any exception are ignored here, so a module cannot refuse as
  // it can in unload().
  while (!modules_.empty()) {
    Module* const module = modules_.back().get();
    try {
      ModuleCall const call(module);
      module->entryPoint(Korv::App::kUnload, module);
    } catch (...) {
    }
    Remove(module);
  }
}

KrRxDynamicLinker* krrxDynamicLinker() {
  return KrRxDynamicLinker::cast(krrxSysRegistry()->at(Korv::App::kDynamicLinkerName));
}

bool krrxLoadModule(const wchar_t* fileName, bool printErrors, bool asCommand) {
  KrRxDynamicLinker* const linker = krrxDynamicLinker();
  return linker != nullptr && linker->loadModule(fileName, printErrors, asCommand);
}

bool krrxUnloadModule(const wchar_t* fileName, bool asCommand) {
  KrRxDynamicLinker* const linker = krrxDynamicLinker();
  // printErrors is passed as false, so a caller learns of a failure only from the answer.
  return linker != nullptr && linker->unloadModule(fileName, false, asCommand);
}
