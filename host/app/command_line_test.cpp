/*
 * Checks that the command line keeps a bounded tail while its echo receives all text, first with a
 * million short lines and then with one line longer than the tail.
 */
#include "host/app/command_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using Korv::App::CommandLine;

TEST(CommandLine, KeepsABoundedTailOfWholeLinesWhileTheEchoGetsEverything) {
  CommandLine::Clear();
  std::size_t echoed = 0;
  CommandLine::SetEcho([&echoed](std::wstring_view text) { echoed += text.size(); });
  std::size_t written = 0;
  constexpr int kLines = 1'000'000;
  for (int i = 0; i < kLines; ++i) {
    std::wstring const line = L"line " + std::to_wstring(i) + L"\n";
    CommandLine::Write(line);
    written += line.size();
  }
  // Taken off before the test ends, because the echo refers to the local `echoed`, and the command
  // line's state outlives this function.
  CommandLine::SetEcho({});
  EXPECT_EQ(echoed, written);
  std::wstring const& tail = CommandLine::Text();
  EXPECT_LE(tail.size(), CommandLine::kTailLength);
  // The lower bound shows that cutting at a line start loses little.
  EXPECT_GT(tail.size(), CommandLine::kTailLength / 2);
  EXPECT_EQ(tail.compare(0, 5, L"line "), 0) << "the tail starts with a whole line";
  EXPECT_TRUE(tail.ends_with(L"line " + std::to_wstring(kLines - 1) + L"\n"));

  // One line longer than the tail: its last characters.
  CommandLine::Clear();
  CommandLine::Write(L"start ");
  CommandLine::Write(std::wstring(3 * CommandLine::kTailLength, L'x') + L"end");
  EXPECT_EQ(CommandLine::Text().size(), CommandLine::kTailLength);
  EXPECT_TRUE(CommandLine::Text().ends_with(L"xxend"));
  CommandLine::Clear();
}

}  // namespace
