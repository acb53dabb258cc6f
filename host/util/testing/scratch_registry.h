#pragma once

// Test support: the per-user key store moved into a fresh scratch folder for
// the life of the object, so a test never reads or writes the user's own
// settings; the store's location is put back when it goes. Header-only.

#include <filesystem>
#include <string>

#include "host/platform/scratch_folder.h"
#include "host/util/registry_store.h"

namespace Korv::Testing {

class ScratchRegistry {
 public:
  ScratchRegistry() : store_(folder_.Native("config/korv/registry.sqlite")) {
    Util::RegistryStore::SetLocation(store_);
  }
  ScratchRegistry(ScratchRegistry const&) = delete;
  ScratchRegistry& operator=(ScratchRegistry const&) = delete;
  ~ScratchRegistry() { Util::RegistryStore::SetLocation({}); }

  // The store's file (which exists only once something was written).
  std::string const& Store() const noexcept { return store_; }
  Korv::Platform::Testing::ScratchFolder const& Folder() const noexcept { return folder_; }

 private:
  Korv::Platform::Testing::ScratchFolder folder_;
  std::string store_;
};

}  // namespace Korv::Testing
