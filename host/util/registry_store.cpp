/*
 * Forwards each store operation to a table of functions supplied by the engine library, which
 * Engine asks LoadEngine for on each call. Each function passes the error code that fits it, so an
 * engine that cannot be loaded is reported as unreadable by a read and as unwritable by a write.
 */
#include "host/util/registry_store.h"

#include "host/platform/utf8.h"
#include "host/util/engine_library.h"
#include "host/util/registry_engine.h"
#include "host/util/registry_error.h"

// The store's reads and writes as the host library offers them: each goes
// to the registry engine (SQLite), opened on the first.
namespace Util::RegistryStore {

namespace {

using Util::Exceptions::RegistryException;

// `code` matters only when loading failed; errors raised by the engine's own functions pass
// through unchanged.
RegistryEngine const& Engine(RegistryException::Code code) {
  EngineLoad<RegistryEngine> const& loaded = LoadEngine<RegistryEngine>(kRegistryEngineFile, kRegistryEngineEntry);
  if (loaded.engine == nullptr) {
    throw RegistryException(code, Util::MakeWideString(std::string_view(Location().native())) +
                                      L": cannot be opened here (" + loaded.cause + L")");
  }
  return *loaded.engine;
}

}  // namespace

bool KeyExists(std::wstring const& key) { return Engine(RegistryException::kStoreUnreadable).keyExists(key); }

// Callers rely on the optional to tell a missing value from an empty one: HasValue tests it, while
// GetValue turns both into an empty string.
std::optional<std::wstring> Value(std::wstring const& key, std::wstring const& name) {
  return Engine(RegistryException::kStoreUnreadable).value(key, name);
}

std::vector<std::wstring> ValueNames(std::wstring const& key) {
  return Engine(RegistryException::kStoreUnreadable).valueNames(key);
}

std::vector<std::wstring> SubKeyNames(std::wstring const& key) {
  return Engine(RegistryException::kStoreUnreadable).subKeyNames(key);
}

void CreateKey(std::wstring const& key) { Engine(RegistryException::kStoreUnwritable).createKey(key); }

void SetValue(std::wstring const& key, std::wstring const& name, std::wstring const& value) {
  Engine(RegistryException::kStoreUnwritable).setValue(key, name, value);
}

}  // namespace Util::RegistryStore
