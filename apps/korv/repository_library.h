#pragma once

// The repository client library as the add-in has it: loaded into the host
// process before the module is asked for checksums, so that the module
// finds it among the loaded modules by its file name. korv plays the
// add-in's part: it loads the library given with --checksum-lib, else the
// one installed beside korv (<prefix>/lib/korv/repository/), else none (the
// checksums are then 0).

#include <string>

namespace Korv::Cli {

inline constexpr char kRepositoryLibraryName[] = "Conduvex.Common.SharedLib.dll";

class RepositoryLibrary {
 public:
  // `path` empty: the installed library when there is one. Throws Failure
  // naming the file and the cause when a library given cannot be loaded or
  // has another file name (the module would not find it).
  explicit RepositoryLibrary(std::string const& path);
  RepositoryLibrary(RepositoryLibrary const&) = delete;
  RepositoryLibrary& operator=(RepositoryLibrary const&) = delete;
  ~RepositoryLibrary();

  bool loaded() const noexcept { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace Korv::Cli
