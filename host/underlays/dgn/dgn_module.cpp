// KrDgnIO.zdx: the host module that reads DGN files for DGN underlays. The
// host loads it on demand (KrDbDgnDefinition::load); when it is not on the
// module path, DGN underlays do not load. It registers the service
// "KrDgnIO" and exports
//
//   int krDgnCheckFile(const char* nativePath);
//
// which answers eOk (0) for a file with a DGN signature, eFileUnreadable or
// eNotThatFormat (host/underlays/underlay_status.h) otherwise. The models
// of a DGN file are not listed, so any model name is taken.

#include <vector>

#include "host/app/app_status.h"
#include "host/app/dynamic_linker.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"
#include "host/underlays/attached_file.h"
#include "host/underlays/dgn/dgn_signature.h"
#include "host/underlays/underlay_status.h"

#define KORV_DGN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr const wchar_t* kService = L"KrDgnIO";
}  // namespace

KORV_DGN_EXPORT int krDgnCheckFile(const char* nativePath) {
  if (nativePath == nullptr) return Korv::eInvalidInput;
  std::vector<unsigned char> head;
  if (Korv::Underlays::ReadFilePrefix(nativePath, 8, head) != Korv::eOk) return Korv::Underlays::eFileUnreadable;
  return Korv::Underlays::Dgn::HasDgnSignature(head.data(), head.size()) ? Korv::eOk
                                                                        : Korv::Underlays::eNotThatFormat;
}

KORV_DGN_EXPORT unsigned krrxEntryPoint(unsigned message, void* packet) {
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
