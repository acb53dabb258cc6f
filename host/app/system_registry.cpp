#include "host/app/system_registry.h"

#include "host/app/dynamic_linker.h"
#include "host/platform/never_destroyed.h"

KORV_RX_DEFINE_MEMBERS(KrRxService, KrRxObject, 0, 0, nullptr, L"")

KrRxService::~KrRxService() = default;

// Never destroyed: a session that ends during exit still takes its
// entries out of it.
KrRxDictionary* krrxSysRegistry() {
  static Korv::Platform::NeverDestroyed<KrRxDictionary> registry;
  return &*registry;
}

KrRxDictionary* krrxServiceDictionary() {
  return KrRxDictionary::cast(krrxSysRegistry()->at(Korv::App::kServiceDictionaryName));
}

KrRxService* krrxRegisterService(const wchar_t* serviceName) {
  KrRxDictionary* const services = krrxServiceDictionary();
  if (services == nullptr || serviceName == nullptr || *serviceName == L'\0') return nullptr;
  if (KrRxService* const existing = KrRxService::cast(services->at(serviceName))) return existing;
  auto* const service = new KrRxService(serviceName, Korv::App::Detail::ModuleInCall());
  KrRxObject* const previous = services->atPut(serviceName, service);
  delete previous;  // an entry of another kind under the name: the service replaces it
  return service;
}

bool krrxServiceIsRegistered(const wchar_t* serviceName) {
  KrRxDictionary const* const services = krrxServiceDictionary();
  return services != nullptr && services->has(serviceName);
}
