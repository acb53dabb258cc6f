// The key store with each of a write's file calls failing in turn: a write
// that fails says so, naming the store and the cause, and keeps the value
// the key had; one that does not fail is there whole. The store stays
// readable and nothing but it and its journal is left in its folder.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/platform/file_writes.h"
#include "host/util/registry_error.h"
#include "host/util/registry_store.h"
#include "host/util/strings.h"
#include "host/util/testing/scratch_registry.h"

namespace {

namespace Store = Util::RegistryStore;
using Korv::Platform::FileWrites::FileWriteFaults;

constexpr wchar_t kKey[] = L"Software\\Korvan\\Profiles";

TEST(RegistryStoreFaults, AFailedWriteKeepsTheValueTheKeyHadAndSaysWhy) {
  Korv::Testing::ScratchRegistry registry;
  Store::SetValue(kKey, L"Kept", L"old");
  std::size_t calls = 0;
  {
    FileWriteFaults const counting;
    Store::SetValue(kKey, L"Kept", L"new");
    calls = counting.Calls().size();
  }
  ASSERT_GE(calls, 3u);

  std::set<std::string> const journal{"registry.sqlite", "registry.sqlite-wal", "registry.sqlite-shm"};
  static constexpr int kErrors[] = {EIO, ENOSPC, EDQUOT, EROFS};
  int failed = 0;
  for (std::size_t n = 1; n <= calls; ++n) {
    int const error = kErrors[n % std::size(kErrors)];
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " fails with " +
                 std::strerror(error));
    Store::SetValue(kKey, L"Kept", L"old");
    std::string message;
    {
      FileWriteFaults const faults(n, error);
      try {
        Store::SetValue(kKey, L"Kept", L"new");
      } catch (Util::Exceptions::RegistryException const& e) {
        message = Util::MakeNarrowString(e.Message());
      }
    }
    if (message.empty()) {
      // A call the store could do without (its journal is folded into the
      // file later).
      EXPECT_EQ(Store::Value(kKey, L"Kept"), L"new");
    } else {
      ++failed;
      EXPECT_EQ(Store::Value(kKey, L"Kept"), L"old");
      EXPECT_EQ(message.rfind(registry.Store() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(std::strerror(error)), std::string::npos) << message;
    }
    for (auto const& entry : std::filesystem::directory_iterator(std::filesystem::path(registry.Store()).parent_path())) {
      EXPECT_EQ(journal.count(entry.path().filename().string()), 1u) << entry.path();
    }
  }
  EXPECT_GT(failed, 0);
  Store::SetValue(kKey, L"Kept", L"last");
  EXPECT_EQ(Store::Value(kKey, L"Kept"), L"last");
}

}  // namespace
