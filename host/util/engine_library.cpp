/*
 * Finds the folder the host library was loaded from and opens engine libraries there by full path.
 * An unknown folder travels from HostLibraryFolder to OpenEngineLibrary as an empty string and
 * becomes a cause there. A library that cannot be used is answered with null and a text in
 * `cause`.
 */
#include "host/util/engine_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "host/util/strings.h"

namespace Util {

std::string HostLibraryFolder() {
  // Any function of the host library tells the loader which file it is in.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&HostLibraryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  // Links are resolved, so the folder is that of the real file; a path that cannot be resolved
  // gives an empty answer.
  std::filesystem::path const file = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::string() : file.parent_path().string();
}

void* OpenEngineLibrary(std::string const& folder, char const* fileName, char const* entry, std::wstring& cause) {
  // Joined with an empty folder, the bare file name would send dlopen along its search path.
  if (folder.empty()) {
    cause = Util::MakeWideString(fileName) + L" cannot be loaded: the host library's folder is not known";
    return nullptr;
  }
  std::string const path = (std::filesystem::path(folder) / fileName).string();
  // Its own symbols stay its own: nothing later loaded binds to them.
  void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    char const* const reason = dlerror();
    cause = Util::MakeWideString(path) + L" cannot be loaded: " +
            Util::MakeWideString(reason != nullptr ? reason : "the dynamic loader gives no reason");
    return nullptr;
  }
  void* const address = dlsym(handle, entry);
  if (address == nullptr) {
    cause = Util::MakeWideString(path) + L" cannot be loaded: it has no function " + Util::MakeWideString(entry);
    dlclose(handle);
    return nullptr;
  }
  // The handle stays open, since closing it could unmap the code at the address.
  cause.clear();
  return address;
}

std::wstring EngineMismatchCause(char const* fileName) {
  return Util::MakeWideString(fileName) + L" cannot be loaded: it was built for another version of the host";
}

}  // namespace Util
