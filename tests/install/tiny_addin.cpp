// An add-in of the reference service, as small as one can be: one include,
// an entry point, and one exported check that calls the service.

#include <KorvHost.h>
#include <KrXrefService.h>

#include <cstring>

namespace {
constexpr const wchar_t* kService = L"TinyAddinService";
}

extern "C" __attribute__((visibility("default"))) unsigned krrxEntryPoint(unsigned message, void* packet) {
  if (message == Korv::App::kInitialise) {
    if (krrxRegisterService(kService) == nullptr) return 1;
    if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) linker->unlockApplication(packet);
  }
  return 0;
}

// 0 when the service answers as it should; else which step failed.
extern "C" __attribute__((visibility("default"))) int TinyAddinCheck() {
  // An exported function of the service: the registry knows it is loaded.
  if (!Module::IsLoaded(Module::kXrefService)) return 1;
  // A request exception: thrown here, caught by the host library's base
  // class, one type across the libraries.
  try {
    throw Request::Exceptions::XRefException(KrDb::kFileNotFound);
  } catch (Util::Exceptions::ApplicationException const& e) {
    return std::strlen(e.what()) > 0 ? 0 : 3;
  }
  return 2;
}
