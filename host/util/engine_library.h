#pragma once

// The host's engines for file formats that only some drawings use (PDF
// pages, workbook packages, image headers, the key store's database) live
// in libraries of their own, opened the first time a file of theirs is
// read, as a real host loads them on demand: a session that never meets
// such a file never maps them or the many libraries they bring.
//
// An engine library lies beside the host library itself (libkorvhost.so),
// in the build tree and when installed, and is opened from there only,
// never from a search path or the current folder. It offers one C function,
// its entry, that is given the size of the engine's table as the host knows
// it and answers the table, or null when its own differs (a library left
// from another build). The library stays loaded for the rest of the
// process. Host-internal.

#include <cstddef>
#include <string>

#include "host/export.h"

namespace Util {

// The native folder the host library was loaded from; empty when the
// dynamic loader cannot say.
KORV_HOST_API std::string HostLibraryFolder();

// Opens `fileName` in `folder` and answers the address of its function
// `entry`; null on failure, with `cause` naming the file and saying why
// ("... cannot be loaded: <the dynamic loader's reason>").
KORV_HOST_API void* OpenEngineLibrary(std::string const& folder, char const* fileName, char const* entry,
                                      std::wstring& cause);

// Why an engine library that opened gave no table.
KORV_HOST_API std::wstring EngineMismatchCause(char const* fileName);

// An engine as its first use found it: the table, or why there is none.
template <class Engine>
struct EngineLoad {
  Engine const* engine = nullptr;
  std::wstring cause;

  // What a file the engine would read is told without it.
  std::wstring CannotBeReadHere() const { return L"cannot be read here (" + cause + L")"; }
};

// The engine as loaded from the host's folder by the first call; later calls
// answer the same, so that the library is opened once per process.
template <class Engine>
EngineLoad<Engine> const& LoadEngine(char const* fileName, char const* entry) {
  static EngineLoad<Engine> const loaded = [&] {
    EngineLoad<Engine> result;
    void* const address = OpenEngineLibrary(HostLibraryFolder(), fileName, entry, result.cause);
    if (address == nullptr) return result;
    result.engine = reinterpret_cast<Engine const* (*)(std::size_t)>(address)(sizeof(Engine));
    if (result.engine == nullptr) result.cause = EngineMismatchCause(fileName);
    return result;
  }();
  return loaded;
}

}  // namespace Util
