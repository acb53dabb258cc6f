#pragma once

// The host's system registry: the dictionary through which modules find the
// host's own services by name, and the service dictionary in which modules
// register theirs, so that other modules can ask whether one is present.
//
// The registry itself lives for the process; what it holds is put in and
// taken out by the host session (host/app/session.h): while a session runs it
// holds the service dictionary (a KrRxDictionary of KrRxService objects), the
// dynamic linker (KrRxDynamicLinker), the editor (KrEditor) and the command
// stack (KrEdCommandStack) under the names below. Main thread only.

#include <string>

#include "host/app/rx_dictionary.h"
#include "host/export.h"
#include "host/rx/rx_object.h"

namespace Korv::App {
inline constexpr const wchar_t* kServiceDictionaryName = L"ServiceDictionary";
inline constexpr const wchar_t* kDynamicLinkerName = L"DynamicLinker";
inline constexpr const wchar_t* kEditorName = L"KrEditor";
inline constexpr const wchar_t* kCommandStackName = L"KORV_REGISTERED_COMMANDS";
}  // namespace Korv::App

// A service a module registered: a named marker that tells other modules the
// module is present, and through which the dynamic linker finds the module
// for symbol look-ups. Owned by the service dictionary.
class KORV_HOST_API KrRxService : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrRxService);

 public:
  explicit KrRxService(std::wstring name = {}, void* module = nullptr) : name_(std::move(name)), module_(module) {}
  KrRxService(KrRxService const&) = delete;
  KrRxService& operator=(KrRxService const&) = delete;
  ~KrRxService() override;

  std::wstring const& name() const noexcept { return name_; }
  // The dynamic linker's record of the module that registered the service
  // (the module whose entry point was running), or null when it was
  // registered from outside any module (a test, the host itself).
  void* module() const noexcept { return module_; }

 private:
  std::wstring name_;
  void* module_;
};

// The system registry; never null.
KORV_HOST_API KrRxDictionary* krrxSysRegistry();

// The service dictionary while a session runs; null otherwise.
KORV_HOST_API KrRxDictionary* krrxServiceDictionary();

// Registers a service under `serviceName` and answers it (it belongs to the
// service dictionary). A name registered already answers the service that
// is there. Null for a null or empty name, or while no session runs.
KORV_HOST_API KrRxService* krrxRegisterService(const wchar_t* serviceName);

// True while a service of that name is in the service dictionary.
KORV_HOST_API bool krrxServiceIsRegistered(const wchar_t* serviceName);
