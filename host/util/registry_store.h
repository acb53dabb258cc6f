#pragma once

// The per-user key store behind Util::Registry: one SQLite file with one
// table of keys and their values,
//
//   registry(key TEXT, name TEXT, value TEXT, PRIMARY KEY (key, name))
//
// where `key` is a key's path below the user's hive (components joined by
// "\", as "Software\Korvan\...\Profiles"), the row with the empty `name` is
// the key itself (its `value` the key's default value, NULL while it has
// none) and every other row is one of its named string values. Keys and
// value names compare without regard to ASCII case, as the platform's
// registry compares them.
//
// The file is made on the first write only: reading a store that does not
// exist finds nothing and leaves no file behind. Every write is one
// transaction (taken at once, so two writers queue instead of failing); the
// file is in write-ahead-log mode and waits up to kBusyTimeoutMs for another
// process's lock, so several host processes writing at once lose nothing.
// A file that is not a store, cannot be read, or (for a write) cannot be
// written throws Util::Exceptions::RegistryException naming the file and
// the cause. A store file with no write permission for anyone is only read,
// even by a user whom the file system would let write it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/export.h"

namespace Util::RegistryStore {

inline constexpr int kBusyTimeoutMs = 10000;

// The store's file: the one set with SetLocation, else the file named by the
// KORV_USER_REGISTRY environment variable, else korv/registry.sqlite in the
// user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config).
// Empty when none of these can be found.
KORV_HOST_API std::filesystem::path Location();
// For tests and tools: an empty path goes back to the default.
KORV_HOST_API void SetLocation(std::filesystem::path file);

// `key` is a normalised key path (host/util/registry.h): no empty
// components, no "\" at either end; "" is the hive itself, which always
// exists.
KORV_HOST_API bool KeyExists(std::wstring const& key);
// The value; nullopt when the key or the value does not exist. The default
// value has the empty name.
KORV_HOST_API std::optional<std::wstring> Value(std::wstring const& key, std::wstring const& name);
// The names of the key's named values, in order.
KORV_HOST_API std::vector<std::wstring> ValueNames(std::wstring const& key);
// The names of the key's direct sub keys, in order.
KORV_HOST_API std::vector<std::wstring> SubKeyNames(std::wstring const& key);
// Makes the key and every key above it that is missing.
KORV_HOST_API void CreateKey(std::wstring const& key);
// Writes the value, making the key (and the keys above) when missing.
KORV_HOST_API void SetValue(std::wstring const& key, std::wstring const& name, std::wstring const& value);

}  // namespace Util::RegistryStore
