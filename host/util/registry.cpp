/*
 * Implements keys as thin handles: a path below the hive, a write flag and an ownership flag.
 * Methods build a full path where needed and go straight to RegistryStore, so two handles on one
 * key see the same data. Writes pass NeedWritable first, before the store is touched.
 */
#include "host/util/registry.h"

#include "host/util/registry_error.h"
#include "host/util/registry_store.h"

namespace Util {

namespace {

using Util::Exceptions::RegistryException;

void NeedWritable(RegistryKey const& key) {
  if (!key.IsWritable()) {
    throw RegistryException(RegistryException::kKeyNotWritable, L"key \"" + key.Name() + L"\": opened for reading only");
  }
}

}  // namespace

RegistryKey::~RegistryKey() = default;

// Joins the non-empty components of `path` to this key's path: "Software" with "a\\b\" gives
// "Software\a\b". On the hive the first component gets no leading backslash.
std::wstring RegistryKey::Below(std::wstring const& path) const {
  std::wstring full = path_;
  std::size_t start = 0;
  // An empty `path` takes one pass that appends nothing; `start` then moves beyond the size and
  // ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(L"\\", start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) {
      if (!full.empty()) full += L'\\';
      full.append(path, start, end - start);
    }
    start = end + 1;
  }
  return full;
}

RegistryKey* RegistryKey::OpenSubKey(std::wstring const& path, bool writable) const {
  std::wstring full = Below(path);
  if (!RegistryStore::KeyExists(full)) return nullptr;
  // The flag is only recorded here; it takes effect when NeedWritable reads it.
  return new RegistryKey(std::move(full), writable, true);
}

RegistryKey* RegistryKey::CreateSubKey(std::wstring const& path) const {
  NeedWritable(*this);
  std::wstring full = Below(path);
  RegistryStore::CreateKey(full);
  return new RegistryKey(std::move(full), true, true);
}

std::wstring RegistryKey::GetValue(std::wstring const& name) const {
  return RegistryStore::Value(path_, name).value_or(std::wstring());
}

bool RegistryKey::HasValue(std::wstring const& name) const { return RegistryStore::Value(path_, name).has_value(); }

void RegistryKey::SetValue(std::wstring const& name, std::wstring const& value) const {
  NeedWritable(*this);
  RegistryStore::SetValue(path_, name, value);
}

std::vector<std::wstring> RegistryKey::GetValueNames() const { return RegistryStore::ValueNames(path_); }
std::vector<std::wstring> RegistryKey::GetSubKeyNames() const { return RegistryStore::SubKeyNames(path_); }

void RegistryKey::Close() {
  // The hive is a static object, not made with new, so it must not be deleted; its `owned_` is
  // false.
  if (owned_) delete this;
}

RegistryKey& Registry::CurrentUser() {
  static RegistryKey hive(L"", true, false);
  return hive;
}

}  // namespace Util
