#pragma once

// The test side of the open-object ledger (host/db/open_object_ledger.h):
// a test that leaves a host object open fails, naming the objects.
//
//   TEST(Requests, ...) {
//     Korv::Testing::NoOpenObjects const guard;   // checks at scope exit
//     ...
//   }
//
// or derive the fixture from Korv::Testing::LedgerTest, whose TearDown
// checks. EXPECT_TRUE(Korv::Testing::NothingOpen()) checks at any point.
// Objects already open when the guard was made are not blamed on the test.
// Header-only, for test executables (it needs GoogleTest).

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "host/db/open_object_ledger.h"
#include "host/util/strings.h"

namespace Korv::Testing {

// Success when no more objects are open than `allowed`; else a failure
// listing every open object.
inline ::testing::AssertionResult NothingOpen(std::size_t allowed = 0) {
  std::size_t const open = Korv::Db::OpenObjectLedger::OpenCount();
  if (open <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (open - allowed) << " host object(s) left open:\n"
                                       << Util::MakeNarrowString(Korv::Db::OpenObjectLedger::Describe());
}

class NoOpenObjects {
 public:
  NoOpenObjects() : before_(Korv::Db::OpenObjectLedger::OpenCount()) {}
  NoOpenObjects(NoOpenObjects const&) = delete;
  NoOpenObjects& operator=(NoOpenObjects const&) = delete;
  ~NoOpenObjects() { EXPECT_TRUE(NothingOpen(before_)); }

 private:
  std::size_t before_;
};

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = Korv::Db::OpenObjectLedger::OpenCount(); }
  void TearDown() override { EXPECT_TRUE(NothingOpen(before_)); }

 private:
  std::size_t before_ = 0;
};

}  // namespace Korv::Testing
