#pragma once

// The host utility library's registry: keys below the current user's hive,
// each holding sub keys and named string values, kept for the user in the
// per-user key store (host/util/registry_store.h, one SQLite file in the
// user's configuration folder).
//
//   Util::RegistryKey* key = Util::Registry::CurrentUser().OpenSubKey(L"Software\\Korvan", false);
//   if (key != nullptr) {
//     std::wstring value = key->GetValue(L"Name");
//     key->Close();
//   }
//
// Key paths are relative to the key they are opened from, components
// separated by "\" (empty components are skipped, so "a\\b\" is "a\b").
// Keys and value names compare without regard to ASCII case. Every call
// reads or writes the store there and then, so what another process wrote
// shows at once; keys hold no state but their path. Failures of the store
// throw Util::Exceptions::RegistryException (an ApplicationException) with
// the file and the cause. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "host/export.h"

namespace Util {

class KORV_HOST_API RegistryKey {
 public:
  RegistryKey(RegistryKey const&) = delete;
  RegistryKey& operator=(RegistryKey const&) = delete;

  // The sub key, opened for reading, or for writing when `writable`; null
  // when it does not exist. The caller owns the key and ends it with
  // Close().
  RegistryKey* OpenSubKey(std::wstring const& path, bool writable) const;
  // Opens the sub key for writing, making it and any key on the way that is
  // missing. Throws RegistryException (kKeyNotWritable) on a key opened for
  // reading. The caller owns the key (Close()).
  RegistryKey* CreateSubKey(std::wstring const& path) const;

  // The named value (the empty name is the key's default value); empty when
  // the key has no such value.
  std::wstring GetValue(std::wstring const& name) const;
  // Whether the key holds the value (an empty value counts).
  bool HasValue(std::wstring const& name) const;
  // Writes the value, in one transaction of the store. Throws
  // RegistryException (kKeyNotWritable) on a key opened for reading.
  void SetValue(std::wstring const& name, std::wstring const& value) const;
  // The names of the key's named values and of its direct sub keys, sorted.
  std::vector<std::wstring> GetValueNames() const;
  std::vector<std::wstring> GetSubKeyNames() const;

  // The key's path below the user's hive ("" for the hive).
  std::wstring const& Name() const noexcept { return path_; }
  bool IsWritable() const noexcept { return writable_; }

  // Ends a key that OpenSubKey or CreateSubKey gave: it is destroyed, and the
  // pointer must not be used again. Closing the hive does nothing.
  void Close();

 private:
  friend class Registry;
  RegistryKey(std::wstring path, bool writable, bool owned) : path_(std::move(path)), writable_(writable), owned_(owned) {}
  ~RegistryKey();
  std::wstring Below(std::wstring const& path) const;

  std::wstring path_;
  bool writable_;
  bool owned_;
};

// Closes a key when it goes: Util::RegistryKeyPtr key(hive.OpenSubKey(...)).
struct RegistryKeyClose {
  void operator()(RegistryKey* key) const { key->Close(); }
};
using RegistryKeyPtr = std::unique_ptr<RegistryKey, RegistryKeyClose>;

class KORV_HOST_API Registry {
 public:
  // The current user's hive, writable; never closed.
  static RegistryKey& CurrentUser();
};

}  // namespace Util
