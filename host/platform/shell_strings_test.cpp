/*
 * Checks the string comparisons, the extension search and CString against fixed expected results.
 * The first two tests run tables of cases and attach the converted input to a failure, so the
 * failing row can be told. The CString test instead takes single objects through comparison,
 * appending and conversion back to a wide string.
 */
#include "host/platform/shell_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "host/platform/cstring.h"
#include "host/platform/utf8.h"

namespace {

TEST(ShellStrings, ComparisonsGiveSignsAndFoldCaseInvariantly) {
  // The exact column follows code points: 'C' (0x43) is below 'c' (0x63), so the path row gives
  // -1, while U+00E9 is above U+00C9 and gives 1.
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int exact;
    int ignoringCase;
  } cases[] = {
      {L"abc", L"abc", 0, 0},
      {L"abc", L"ABC", 1, 0},
      {L"C:\\Dir\\File.DWG", L"c:\\dir\\file.dwg", -1, 0},
      {L"ab", L"abc", -1, -1},
      {L"b", L"A", 1, 1},
      {L"\u00e9t\u00e9", L"\u00c9T\u00c9", 1, 0},  // beyond ASCII
      {L"\u03c3", L"\u03a3", 1, 0},
      {L"a\U0001F600", L"a", 1, 1},  // code points above U+FFFF sort after
      {L"", L"", 0, 0},
      {nullptr, nullptr, 0, 0},
      {nullptr, L"", -1, -1},
      {L"", nullptr, 1, 1},
  };
  for (auto const& c : cases) {
    // A string view cannot be made from a null pointer, so rows with a null are labelled without
    // converting them.
    const std::string shown = c.a && c.b ? Util::MakeNarrowString(std::wstring_view(c.a)) + " / " + Util::MakeNarrowString(std::wstring_view(c.b)) : "null";
    // Equality is asked for, not just the sign, so a result such as 2 or -32 would fail.
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.exact) << shown;
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.ignoringCase) << shown;
    EXPECT_EQ(_wcsicmp(c.a, c.b), c.ignoringCase) << shown;
  }
}

TEST(ShellStrings, FindsTheExtensionOfTheLastComponent) {
  const struct {
    const wchar_t* path;
    // In "C:.x\" the trailing separator leaves an empty last component, so the expected extension
    // is empty despite the dot.
    const wchar_t* extension;
  } cases[] = {
      {L"C:\\a\\b.c.dwg", L".dwg"}, {L"C:\\a.b\\c", L""},  {L"a/b.SV$", L".SV$"}, {L"a.", L"."},
      {L".dwg", L".dwg"},           {L"C:x.dwg", L".dwg"}, {L"C:.x\\", L""},      {L"", L""},
  };
  for (auto const& c : cases) {
    const wchar_t* found = PathFindExtensionW(c.path);
    const std::wstring_view path(c.path);
    // Must come before found is read as a string; ASSERT leaves the test if the pointer lies
    // outside. The upper bound is inclusive because a path without an extension gives its
    // terminating NUL.
    ASSERT_TRUE(found >= c.path && found <= c.path + path.size()) << "a pointer into the argument";
    EXPECT_EQ(std::wstring(found), c.extension) << Util::MakeNarrowString(path);
  }
  // A bare nullptr would fit both overloads equally, so the cast chooses one.
  EXPECT_EQ(PathFindExtensionW(static_cast<const wchar_t*>(nullptr)), nullptr);
}

TEST(CString, HoldsTextAndComparesWithAndWithoutCase) {
  CString link(L"Tellwick.Korvan.DataExtraction.DxDataLinkAdapter");
  EXPECT_EQ(link.CompareNoCase(L"tellwick.korvan.dataextraction.dxdatalinkadapter"), 0);
  EXPECT_NE(link.Compare(L"tellwick.korvan.dataextraction.dxdatalinkadapter"), 0);
  EXPECT_LT(CString(L"a").Compare(L"b"), 0);
  EXPECT_GT(CString(L"b").CompareNoCase(L"A"), 0);
  EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)).GetLength(), 0);
  EXPECT_TRUE(CString().IsEmpty());

  CString name(L"Sheet");
  name += L"1";
  name += CString(L"!A1");
  EXPECT_EQ(name, L"Sheet1!A1");
  EXPECT_EQ(name, CString(std::wstring(L"Sheet1!A1")));
  // 5 characters of "Sheet", 1 of "1" and 3 of "!A1".
  EXPECT_EQ(name.GetLength(), 9);
  EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(name)), L"Sheet1!A1");
  EXPECT_EQ(std::wstring(name.GetString()), name.str());
}

}  // namespace
