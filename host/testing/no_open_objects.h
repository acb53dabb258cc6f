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

// Success when no more objects are open than `allowed` and, when
// `abandonedBefore` is given, no object was destroyed with its database while
// open since the ledger counted `abandonedBefore` of them; else a failure
// listing the objects at fault.
inline ::testing::AssertionResult NothingOpen(
    std::size_t allowed = 0, std::size_t abandonedBefore = Korv::Db::OpenObjectLedger::AbandonedCount()) {
  std::size_t const open = Korv::Db::OpenObjectLedger::OpenCount();
  std::size_t const abandoned = Korv::Db::OpenObjectLedger::AbandonedCount();
  if (open <= allowed && abandoned <= abandonedBefore) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (open > allowed) {
    failure << (open - allowed) << " host object(s) left open:\n"
            << Util::MakeNarrowString(Korv::Db::OpenObjectLedger::Describe());
  }
  if (abandoned > abandonedBefore) {
    failure << (abandoned - abandonedBefore) << " host object(s) destroyed with their database while open:\n"
            << Util::MakeNarrowString(Korv::Db::OpenObjectLedger::DescribeAbandoned());
  }
  return failure;
}

// What the ledger holds at one moment, to check against later.
struct LedgerMark {
  std::size_t open = Korv::Db::OpenObjectLedger::OpenCount();
  std::size_t abandoned = Korv::Db::OpenObjectLedger::AbandonedCount();
};

inline ::testing::AssertionResult NothingOpenSince(LedgerMark const& mark) {
  return NothingOpen(mark.open, mark.abandoned);
}

class NoOpenObjects {
 public:
  NoOpenObjects() = default;
  NoOpenObjects(NoOpenObjects const&) = delete;
  NoOpenObjects& operator=(NoOpenObjects const&) = delete;
  ~NoOpenObjects() { EXPECT_TRUE(NothingOpenSince(before_)); }

 private:
  LedgerMark before_;
};

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = LedgerMark(); }
  void TearDown() override { EXPECT_TRUE(NothingOpenSince(before_)); }

 private:
  LedgerMark before_;
};

}  // namespace Korv::Testing
