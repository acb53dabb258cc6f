#pragma once

// The module tests' host: each test starts from a fresh headless host and
// ends checking that it left no host object open.
//
//   class MyTest : public KrxTesting::HostTest {};
//   TEST_F(MyTest, ...) { ... }
//
// HostTest brings a host session up in SetUp and down in TearDown, after
// checking the open-object ledger. The module path holds the given folders
// (host paths) only, never the current folder. Header-only, for test
// executables (it needs GoogleTest).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/session.h"
#include "host/platform/path_mapping.h"
#include "host/testing/no_open_objects.h"

namespace KrxTesting {

// A host path for a native folder of the build (Z:\... under the default
// drive table).
inline std::wstring HostFolder(const char* nativeFolder) {
  return Korv::Platform::ToHostPath(nativeFolder).value_or(L"");
}

class HostTest : public ::testing::Test {
 protected:
  // The folders of the module path for this fixture's sessions.
  virtual std::vector<std::wstring> ModulePath() const { return {}; }

  void SetUp() override {
    Korv::App::SessionSettings settings;
    settings.modulePath = ModulePath();
    session_.emplace(std::move(settings));
    before_ = Korv::Testing::LedgerMark();
  }
  void TearDown() override {
    EXPECT_TRUE(Korv::Testing::NothingOpenSince(before_));
    session_.reset();
  }

  Korv::App::Session& HostSession() { return *session_; }

 private:
  std::optional<Korv::App::Session> session_;
  Korv::Testing::LedgerMark before_;
};

}  // namespace KrxTesting
