/*
 * Checks the text helpers and the BSTR functions beneath them. The conversion, trimming and
 * formatting tests run tables of input and expected output, with a trace that names the failing
 * row. Hex and Codes turn text into plain ASCII numbers, so that malformed bytes and invisible
 * characters can be compared and printed. The BSTR tests free by hand whatever no Bstr owns, which
 * a leak checker relies on.
 */
#include "host/util/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "host/platform/bstr.h"

namespace {

using namespace std::string_literals;

// The cast to unsigned char matters: a negative char would be sign-extended and print as FFFFFF80
// instead of 80. The buffer holds two digits, a blank and the terminator.
std::string Hex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  for (const char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

// Decimal values, so a lone surrogate or a NUL shows up in a failure message.
std::string Codes(std::wstring_view text) {
  std::string out;
  for (const wchar_t c : text) {
    out += std::to_string(static_cast<long>(c)) + " ";
  }
  return out;
}

constexpr wchar_t kFffd = 0xFFFD;

struct DecodeCase {
  std::string utf8;
  std::wstring expected;
};

// One U+FFFD stands for the longest start of a sequence that could still have become valid. E2 82
// before "x" is such a start and gives one; in E0 80 AF the 80 may not follow E0, so the three
// bytes give three.
TEST(StringsTest, MakeWideStringReplacesEachMaximalIllFormedSubpart) {
  const std::wstring r(1, kFffd);
  const DecodeCase cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {"a\0b"s, L"a\0b"s},
      {"\xC2\x80\xDF\xBF", L"\u0080\u07FF"},
      {"\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBD", L"\u0800\u20AC\uFFFD"},
      {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", L"\U0001F600\U0010FFFF"},
      // stray continuation bytes and bytes that never start a sequence
      {"\x80", r},
      {"\xBF\x80", r + r},
      {"\xF5\x80", r + r},
      {"a\xFF" "b", L"a" + r + L"b"},
      // overlong forms
      {"\xC0\xAF", r + r},
      {"\xC1\xBF", r + r},
      {"\xE0\x80\xAF", r + r + r},
      {"\xF0\x80\x80\xAF", r + r + r + r},
      // encoded surrogates and values above U+10FFFF
      {"\xED\xA0\x80", r + r + r},
      {"\xED\xBF\xBF", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      // truncated sequences, inside the text and at its end
      {"\xE2\x82" "x", r + L"x"},
      {"\xF0\x9F\x98" "x", r + L"x"},
      {"a\xC3", L"a" + r},
      {"\xE2\x82", r},
      {"\xF0\x9F\x98", r},
      {"\xF0\x9F\x98\x80\xF0", L"\U0001F600" + r},
      {"\xE2\x82\xE2\x82\xAC", r + L"\u20AC"},
      // the mixed example of Unicode's own recommendation
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", L"a" + r + r + r + L"b" + r + L"c" + r + r + L"d"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("bytes: " + Hex(c.utf8));
    // An allocation of exactly the input's size: a read past its end is
    // reported by AddressSanitizer.
    const auto exact = std::make_unique<char[]>(c.utf8.size() + (c.utf8.empty() ? 1 : 0));
    // The size is passed along, so the buffer has no terminator and an embedded NUL does not end
    // the text.
    std::memcpy(exact.get(), c.utf8.data(), c.utf8.size());
    const std::wstring wide = Util::MakeWideString(std::string_view(exact.get(), c.utf8.size()));
    EXPECT_EQ(Codes(wide), Codes(c.expected));
  }
}

struct EncodeCase {
  std::wstring wide;
  std::string expected;
};

// Wide text may hold UTF-16 pairs although wchar_t has 32 bits; a high surrogate directly followed
// by a low one becomes a single four-byte sequence.
TEST(StringsTest, MakeNarrowStringCombinesPairsAndReplacesWhatIsNoCodePoint) {
  const std::string r = "\xEF\xBF\xBD";
  // Builds text from numbers, so that lone surrogates and values beyond U+10FFFF can be put in.
  auto units = [](std::initializer_list<long> values) {
    std::wstring text;
    for (const long v : values) text.push_back(static_cast<wchar_t>(v));
    return text;
  };
  // In D83D D83D DE00 the first unit has no partner and becomes U+FFFD, while the second joins
  // DE00 to give U+1F600; a failed pair must not swallow the unit after it.
  const EncodeCase cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {L"a\0b"s, "a\0b"s},
      {L"\u00E9\u20AC\U0001F600\U0010FFFF", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      // text that arrived as UTF-16
      {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {units({0xD83D, 0xD83D, 0xDE00}), r + "\xF0\x9F\x98\x80"},
      {units({0xD83D}), r},
      {units({0xD83D, 'a'}), r + "a"},
      {units({0xDE00, 0xD83D}), r + r},
      {units({'a', 0xDFFF}), "a" + r},
      // values that are no code point
      {units({0x110000}), r},
      {units({0x7FFFFFFF}), r},
      {units({-1}), r},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("units: " + Codes(c.wide));
    EXPECT_EQ(Hex(Util::MakeNarrowString(std::wstring_view(c.wide))), Hex(c.expected));
  }
}

TEST(StringsTest, LongTextRoundTrips) {
  std::wstring text;
  // Covers the UTF-8 lengths of one to four bytes, plus a NUL and a backslash, which must pass
  // through like other characters.
  const wchar_t pieces[] = {L'a', L'\0', L'\u00E9', L'\u20AC', L'\U0001F600', L'\\'};
  for (int i = 0; i < 6 * 40000; ++i) {
    text.push_back(pieces[i % 6]);
  }
  const std::string narrow = Util::MakeNarrowString(std::wstring_view(text));
  // The six pieces take 12 bytes a round, so 40000 rounds give 480000 bytes.
  EXPECT_EQ(narrow.size(), 40000u * (1 + 1 + 2 + 3 + 4 + 1));
  EXPECT_EQ(Util::MakeWideString(std::string_view(narrow)), text);
  // Already in the wanted form: unchanged.
  EXPECT_EQ(Util::MakeWideString(std::wstring_view(text)), text);
  // The overloads for text already in the target form must hand it back as it is.
  EXPECT_EQ(Util::MakeNarrowString(std::string_view(narrow)), narrow);
}

struct TextCase {
  std::wstring input;
  std::wstring expected;
};

// Covers empty and all-blank text, blanks inside, which stay, and white space outside ASCII.
TEST(StringsTest, TrimRemovesWhiteSpaceAtBothEnds) {
  const TextCase cases[] = {
      {L"", L""},
      {L"   ", L""},
      {L"a", L"a"},
      {L" a b ", L"a b"},
      {L"\t\r\n REFNAME\n\v\f", L"REFNAME"},
      {L"\u00A0\u2003a\u3000\u2029", L"a"},
      {L"\u200Bx", L"\u200Bx"},  // a zero-width space is no white space
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("input: " + Codes(c.input));
    EXPECT_EQ(Util::Trim(c.input), c.expected);
  }
}

struct FormatCase {
  std::wstring format;
  std::wstring insert;
  std::wstring expected;
};

// "%10" guards the digit scan: reading a single digit would take it for insert 1 followed by "0".
// The last row has an insert full of formats, which would change if the result were scanned again.
TEST(StringsTest, FormatMsg1ReplacesTheFirstInsert) {
  const FormatCase cases[] = {
      {L"", L"X", L""},
      {L"(%1!s!)", L"(command \"x\")", L"((command \"x\"))"},
      {L"%1", L"X", L"X"},
      {L"a%1b%1!s!", L"X", L"aXbX"},
      {L"%1!s!", L"", L""},
      {L"100%%", L"X", L"100%"},
      {L"a%nb", L"X", L"a\nb"},
      // what this function does not know stays as written
      {L"%2 %12 %10 %0", L"X", L"%2 %12 %10 %0"},
      {L"%1!d!", L"X", L"%1!d!"},
      {L"%1!s", L"X", L"X!s"},
      {L"50% off%", L"X", L"50% off%"},
      {L"%x", L"X", L"%x"},
      // the insert is text, not format
      {L"[%1]", L"%1%%%n", L"[%1%%%n]"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("format: " + Util::MakeNarrowString(std::wstring_view(c.format)));
    EXPECT_EQ(Util::FormatMsg1(c.format, c.insert), c.expected);
  }
}

TEST(BstrTest, AllocationKeepsLengthAndTerminator) {
  BSTR text = SysAllocString(L"C:\\a.dwg");
  ASSERT_NE(text, nullptr);
  // The length counts characters without the terminator: "C:\a.dwg" has eight.
  EXPECT_EQ(SysStringLen(text), 8u);
  EXPECT_STREQ(text, L"C:\\a.dwg");
  SysFreeString(text);

  // SysAllocStringLen takes the length from its argument, so the NUL in the middle is kept and
  // counted.
  BSTR withNul = SysAllocStringLen(L"a\0b", 3);
  ASSERT_NE(withNul, nullptr);
  EXPECT_EQ(SysStringLen(withNul), 3u);
  EXPECT_EQ(std::wstring(withNul, 3), L"a\0b"s);
  EXPECT_EQ(withNul[3], L'\0');
  SysFreeString(withNul);

  // A null source asks for room without text; here the four characters and the terminator all read
  // as zero.
  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(SysStringLen(blank), 4u);
  EXPECT_EQ(std::wstring(blank, 5), std::wstring(5, L'\0'));
  SysFreeString(blank);

  // Unlike Util::Bstr, which holds empty text as null, SysAllocString gives a real string of
  // length 0 that has to be freed.
  BSTR empty = SysAllocString(L"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

// Null is a valid argument throughout: it allocates nothing, has length 0 and may be freed. Bstr's
// destructor and length() depend on the last two.
TEST(BstrTest, NullAndImpossibleSizesAreHandled) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // A length whose byte count does not fit the length prefix is refused
  // before anything is read.
  EXPECT_EQ(SysAllocStringLen(L"a", UINT_MAX), nullptr);
}

// Follows one text through construction, move construction, move assignment and release; after
// each transfer the source must be null, or the text would be freed twice.
TEST(BstrTest, OwnsItsText) {
  const Util::Bstr none = Util::ToBstr(L"");
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_TRUE(none.empty());

  Util::Bstr name = Util::ToBstr(L"plan.dwg");
  ASSERT_NE(name.get(), nullptr);
  EXPECT_EQ(name.length(), 8u);
  EXPECT_STREQ(name.get(), L"plan.dwg");

  Util::Bstr moved(std::move(name));
  EXPECT_EQ(name.get(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
  EXPECT_STREQ(moved.get(), L"plan.dwg");

  Util::Bstr other = Util::ToBstr(L"other");
  other = std::move(moved);  // frees "other"; the leak checker would see it otherwise
  EXPECT_STREQ(other.get(), L"plan.dwg");

  // The Bstr no longer frees this text, so the test does it below.
  BSTR released = other.release();
  EXPECT_EQ(other.get(), nullptr);
  EXPECT_EQ(SysStringLen(released), 8u);
  SysFreeString(released);
}

}  // namespace
