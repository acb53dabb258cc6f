/*
 * Runs each abort in a child process and matches its standard error.
 */
#include "host/rx/abort.h"

#include <gtest/gtest.h>

namespace {

TEST(KrrxAbortDeathTest, WritesItsMessageThenAborts) {
  EXPECT_DEATH(krrx_abort(L"Class %ls", L"mismatch"), "^Class mismatch\n$");
  EXPECT_DEATH(krrx_abort(nullptr), "abort");
}

}  // namespace
