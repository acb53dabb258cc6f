// KrBIMUnderlayZdx.zdx: the host module of model-review models. Loading it
// registers the classes KrDbPellanoModelDef and KrDbPellanoModel with the
// code behind them (host/models/pellano_model_def.h) and the service
// "KrBIMUnderlay", and loads the models of each drawing opened from then
// on; unloading it deletes both classes, so that the objects
// left in open drawings become zombies that keep what they filed.

#include "host/app/app_status.h"
#include "host/app/dynamic_linker.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"
#include "host/models/bim/model_definition.h"
#include "host/models/bim/open_drawing_loader.h"
#include "host/models/bim/model_reference.h"
#include "host/rx/rx_class.h"

#define KRBIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const wchar_t* kService = L"KrBIMUnderlay";
constexpr const wchar_t* kAppName = L"KrBIMUnderlay";

template <typename T>
KrRxObject* Construct() {
  return new T;
}

bool RegisterClasses() {
  KrRxClass* const definition =
      newKrRxClass(KrDbPellanoModelDef::kClassName, L"KrDbObject", 33, 0, 0x401, &Construct<KrBim::ModelDefinition>,
                   L"PELLANOMODELDEF", kAppName);
  KrRxClass* const reference = newKrRxClass(KrDbPellanoModel::kClassName, L"KrDbEntity", 33, 0, 0x401,
                                            &Construct<KrBim::ModelReference>, L"PELLANOMODEL", kAppName);
  if (definition == nullptr || reference == nullptr) return false;
  Korv::Models::SetRegisteredModelClasses(definition, reference);
  return true;
}

void DeleteClasses() {
  // Each class object stays handed over while it is deleted: the host turns
  // the objects of a class it deletes into zombies by asking their class,
  // which their isA() answers through it. References first: nothing
  // derives from them.
  KrRxClass* const definition = krrxFindKrRxClass(KrDbPellanoModelDef::kClassName);
  if (KrRxClass* const reference = krrxFindKrRxClass(KrDbPellanoModel::kClassName)) deleteKrRxClass(reference);
  Korv::Models::SetRegisteredModelClasses(definition, nullptr);
  if (definition != nullptr) deleteKrRxClass(definition);
  Korv::Models::SetRegisteredModelClasses(nullptr, nullptr);
}

}  // namespace

KRBIM_EXPORT unsigned krrxEntryPoint(unsigned message, void* packet) {
  if (message == Korv::App::kInitialise) {
    if (!RegisterClasses()) {
      DeleteClasses();
      return 1;
    }
    if (krrxRegisterService(kService) == nullptr) {
      DeleteClasses();
      return 1;
    }
    KrBim::StartLoadingOnOpen();
    if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) {
      linker->unlockApplication(packet);
      linker->registerAppMDIAware(packet);
    }
  } else if (message == Korv::App::kUnload) {
    KrBim::StopLoadingOnOpen();
    DeleteClasses();
    if (KrRxDictionary* const services = krrxServiceDictionary()) delete services->remove(kService);
  }
  return 0;
}
