#pragma once

// The key store's engine: its SQLite file (host/util/engine/), in a library
// of its own that the host opens on the first read or write of the store
// (host/util/engine_library.h); a session that never touches the registry
// never maps SQLite. Host-internal.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/export.h"

namespace Util::RegistryStore {

// The functions of registry_store.h of the same names.
struct RegistryEngine {
  bool (*keyExists)(std::wstring const& key);
  std::optional<std::wstring> (*value)(std::wstring const& key, std::wstring const& name);
  std::vector<std::wstring> (*valueNames)(std::wstring const& key);
  std::vector<std::wstring> (*subKeyNames)(std::wstring const& key);
  void (*createKey)(std::wstring const& key);
  void (*setValue)(std::wstring const& key, std::wstring const& name, std::wstring const& value);
};

inline constexpr char kRegistryEngineFile[] = "libkorvhost_registry.so";
inline constexpr char kRegistryEngineEntry[] = "KorvRegistryEngine";

}  // namespace Util::RegistryStore

// The library's entry (host/util/engine/registry_store.cpp).
extern "C" KORV_HOST_API Util::RegistryStore::RegistryEngine const* KorvRegistryEngine(std::size_t tableSize);
