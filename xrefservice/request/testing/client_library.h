#pragma once

// Loads a build of the repository client library fixture as the Coffra
// add-in would ("checksum": with its GetChecksum; "bare": without), for the
// length of a test. The service looks the library up once per process, so a
// test that needs it loads it before its first request.

#include <dlfcn.h>

#include <string>

namespace KrxTesting {

class LoadedLibrary {
 public:
  explicit LoadedLibrary(char const* variant)
      : handle_(dlopen((std::string(KORV_REPOSITORY_FIXTURE_DIR) + "/" + variant + "/Conduvex.Common.SharedLib.dll").c_str(),
                       RTLD_NOW | RTLD_LOCAL)) {}
  LoadedLibrary(LoadedLibrary const&) = delete;
  LoadedLibrary& operator=(LoadedLibrary const&) = delete;
  ~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

}  // namespace KrxTesting
