/*
 * Chooses a library file, checks it and holds it loaded for as long as the object lives. Having no
 * file at all is accepted and leaves the handle null; a file that fails a check or the load
 * throws.
 */
#include "apps/korv/repository_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "apps/korv/failure.h"

namespace Korv::Cli {

namespace {

std::string InstalledLibrary() {
  std::error_code error;
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // Two steps up from the program: /opt/bin/korv looks in /opt/lib/korv/repository.
  std::filesystem::path const library =
      self.parent_path().parent_path() / "lib" / "korv" / "repository" / kRepositoryLibraryName;
  return std::filesystem::is_regular_file(library, error) ? library.string() : std::string();
}

}  // namespace

RepositoryLibrary::RepositoryLibrary(std::string const& path) {
  std::string const file = path.empty() ? InstalledLibrary() : path;
  if (file.empty()) return;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) throw Failure(file + ": no such file");
  if (std::filesystem::is_directory(file, error)) throw Failure(file + ": is a folder, not a library");
  if (std::filesystem::path(file).filename() != kRepositoryLibraryName) {
    throw Failure(file + ": the repository client library must be named " + kRepositoryLibraryName);
  }
  // A path without a slash would make dlopen search the system's folders.
  std::string const exact = std::filesystem::absolute(file, error).string();
  // RTLD_NOW resolves functions at once, so a missing one fails here rather than at a later call.
  handle_ = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // Read once into a variable, since dlerror clears the message it returns.
    char const* const why = dlerror();
    throw Failure(file + ": cannot be loaded: " + (why != nullptr ? why : "unknown cause"));
  }
}

RepositoryLibrary::~RepositoryLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace Korv::Cli
