/*
 * Picks the store's file afresh on each call: a path given to SetLocation wins, then the
 * environment, then the default under the user's configuration folder. An empty result means that
 * none of these gave a place.
 */
#include "host/util/registry_store.h"

#include <cstdlib>
#include <utility>

// Where the store is: kept by the host library, which the registry engine
// asks (host/util/registry_engine.h).
namespace Util::RegistryStore {

namespace {

std::filesystem::path& SetPath() {
  static std::filesystem::path path;
  return path;
}

std::filesystem::path DefaultLocation() {
  if (const char* const set = std::getenv("KORV_USER_REGISTRY"); set != nullptr && *set != '\0') return set;
  std::filesystem::path folder;
  // A relative value is ignored, as the XDG convention asks, and HOME is tried next.
  if (const char* const config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    folder = config;
  } else if (const char* const home = std::getenv("HOME"); home != nullptr && *home == '/') {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return folder / "korv" / "registry.sqlite";
}

}  // namespace

std::filesystem::path Location() { return SetPath().empty() ? DefaultLocation() : SetPath(); }

// Setting an empty path brings the default location back.
void SetLocation(std::filesystem::path file) { SetPath() = std::move(file); }

}  // namespace Util::RegistryStore
