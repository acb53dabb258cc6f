/*
 * Checks string order and case-blind search with tables of cases. Each order case runs in both
 * directions, and only the sign of the result counts. The tables put ordinal beside logical order
 * and cover the edges: empty texts, long digit runs, leading zeros, unknown modes and start
 * positions past the end.
 */
#include "host/util/order.h"

#include <gtest/gtest.h>

#include <string>

#include "host/util/strings.h"

namespace {

std::string Narrow(std::wstring_view text) { return Util::MakeNarrowString(text); }

// Reduces a result to -1, 0 or 1, since Order promises no particular positive or negative value.
int Sign(int value) { return (value > 0) - (value < 0); }

struct OrderCase {
  std::wstring a;
  std::wstring b;
  // Plain ints, not the enums, so that a row can hold an unknown mode such as 7 or 9.
  int orderMode;
  int caseMode;
  int expectedSign;
};

TEST(OrderTest, OrdersByModeAndCase) {
  using Util::kCaseSensitive;
  using Util::kIgnoreCase;
  using Util::kLogicalOrder;
  using Util::kOrdinalOrder;
  // In logical order "x2y3" and "x2y12" tie on 2 and y, then 3 has fewer digits than 12. The runs
  // of nines and zeros are too long for a 64-bit integer, so they must be compared without
  // conversion. For "a0" and "a00" one zero stays significant in each, the values tie, and the
  // shorter run sorts first.
  const OrderCase cases[] = {
      {L"", L"", kOrdinalOrder, kCaseSensitive, 0},
      {L"a", L"", kOrdinalOrder, kCaseSensitive, 1},
      {L"ab", L"abc", kOrdinalOrder, kCaseSensitive, -1},
      {L"abc", L"abd", kOrdinalOrder, kCaseSensitive, -1},
      // case: by code point when it counts ('a' is after 'A'), equal when not
      {L"abc", L"ABC", kOrdinalOrder, kCaseSensitive, 1},
      {L"abc", L"ABC", kOrdinalOrder, kIgnoreCase, 0},
      {LR"(C:\Work\Plan A.DWG)", LR"(c:\work\plan a.dwg)", kOrdinalOrder, kIgnoreCase, 0},
      {L"\u00E9t\u00E9", L"\u00C9T\u00C9", kOrdinalOrder, kIgnoreCase, 0},
      {L"\u03C9", L"\u03A9", kOrdinalOrder, kIgnoreCase, 0},
      {L"stra\u00DFe", L"STRASSE", kOrdinalOrder, kIgnoreCase, 1},  // simple case mapping only
      // ignoring case compares upper case: '_' (0x5F) sorts after 'B' (0x42)
      {L"_", L"b", kOrdinalOrder, kIgnoreCase, 1},
      // code points, not UTF-16 units: U+1F600 sorts after U+FFFF
      {L"\U0001F600", L"\uFFFF", kOrdinalOrder, kCaseSensitive, 1},
      // ordinal against logical
      {L"a2", L"a10", kOrdinalOrder, kCaseSensitive, 1},
      {L"a2", L"a10", kLogicalOrder, kCaseSensitive, -1},
      {L"A2", L"a10", kLogicalOrder, kIgnoreCase, -1},
      {L"a10", L"a10", kLogicalOrder, kCaseSensitive, 0},
      {L"plan10b", L"plan10a", kLogicalOrder, kCaseSensitive, 1},
      {L"x2y3", L"x2y12", kLogicalOrder, kCaseSensitive, -1},
      {L"x99999999999999999999999", L"x100000000000000000000000", kLogicalOrder, kCaseSensitive, -1},
      {L"a", L"1", kLogicalOrder, kCaseSensitive, 1},
      // equal numbers written differently are not the same string
      {L"a01", L"a1", kLogicalOrder, kCaseSensitive, 1},
      {L"a1b", L"a01c", kLogicalOrder, kCaseSensitive, -1},
      {L"a0", L"a00", kLogicalOrder, kCaseSensitive, -1},
      // an unknown mode counts as 0
      {L"a10", L"a2", 7, kCaseSensitive, -1},
      {L"a", L"A", kOrdinalOrder, 9, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("a: " + Narrow(c.a) + "  b: " + Narrow(c.b) + "  modes: " + std::to_string(c.orderMode) + "/" +
                 std::to_string(c.caseMode));
    EXPECT_EQ(Sign(Util::Order(c.a, c.b, c.orderMode, c.caseMode)), c.expectedSign);
    // Sorting needs both directions to agree; for equal texts this expects 0 again.
    EXPECT_EQ(Sign(Util::Order(c.b, c.a, c.orderMode, c.caseMode)), -c.expectedSign) << "not antisymmetric";
  }
}

TEST(OrderTest, DefaultsToOrdinalCaseSensitive) {
  // Ignoring case would give 0 here, and logical order would give a negative result on the next
  // line.
  EXPECT_GT(Util::Order(L"a", L"A"), 0);
  EXPECT_GT(Util::Order(L"a2", L"a10"), 0);
}

struct FindCase {
  std::wstring text;
  std::wstring what;
  std::size_t from;
  std::size_t expected;
};

TEST(OrderTest, FindIIgnoresCase) {
  constexpr std::size_t npos = std::wstring::npos;
  // In "abcabc" from 1, starts 1 and 2 fail and 3 matches, which is also the last start that
  // leaves room for three characters. The starts 99 and npos must be refused before the remaining
  // length is computed, because the unsigned subtraction would wrap around.
  const FindCase cases[] = {
      {L"A$C123.dwg", L"a$c", 0, 0},
      {L"xxABC", L"abc", 0, 2},
      {L"abcabc", L"ABC", 1, 3},
      {L"abcab", L"ABC", 1, npos},
      {L"\u00C4BC", L"\u00E4b", 0, 0},
      {L"abc", L"abcd", 0, npos},
      {L"abc", L"c", 3, npos},
      {L"abc", L"c", 99, npos},
      {L"abc", L"c", npos, npos},
      // an empty needle is found where the search starts, if that is in the text
      {L"abc", L"", 0, 0},
      {L"abc", L"", 3, 3},
      {L"abc", L"", 4, npos},
      {L"", L"", 0, 0},
      {L"", L"a", 0, npos},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("text: " + Narrow(c.text) + "  what: " + Narrow(c.what) + "  from: " + std::to_string(c.from));
    EXPECT_EQ(Util::findI(c.text, c.what, c.from), c.expected);
  }
}

}  // namespace
