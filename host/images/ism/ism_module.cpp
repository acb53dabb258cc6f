// krismobj25.zdx: the host module of raster image support. Loaded on
// demand; while it is loaded the service "ISM" is registered, which is how
// modules learn that the host's imaging is ready.

#include "host/app/app_status.h"
#include "host/app/dynamic_linker.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"

namespace {
constexpr const wchar_t* kService = L"ISM";
}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned krrxEntryPoint(unsigned message, void* packet) {
  if (message == Korv::App::kInitialise) {
    if (krrxRegisterService(kService) == nullptr) return 1;
    if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) {
      linker->unlockApplication(packet);
      linker->registerAppMDIAware(packet);
    }
  } else if (message == Korv::App::kUnload) {
    if (KrRxDictionary* const services = krrxServiceDictionary()) delete services->remove(kService);
  }
  return 0;
}
