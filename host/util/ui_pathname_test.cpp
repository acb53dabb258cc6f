/*
 * Checks CTwUiPathname by parsing literal paths and reading the results back through GetFullPath,
 * GetExtension and GetParent. The first test walks a table of accepted paths. The second keeps one
 * object through a row of calls, so it also shows that a failed Parse clears what an earlier one
 * left.
 */
#include "host/util/ui_pathname.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Case {
  const wchar_t* path;
  const wchar_t* full;
  const wchar_t* parent;  // null: no parent
  const wchar_t* extension;
};

TEST(UiPathname, ParsesFullPathsAndTheirParents) {
  // In the second row "." is dropped and ".." takes "x" with it, leaving "a" and "b.SV$", whose
  // extension keeps its case. In the last row the path has no root, so its leading ".." stays.
  Case const cases[] = {
      {L"C:\\a\\b.dwg", L"C:\\a\\b.dwg", L"C:\\a", L"dwg"},
      {L"C:/a/./x/../b.SV$", L"C:\\a\\b.SV$", L"C:\\a", L"SV$"},
      {L"C:\\a.dwg", L"C:\\a.dwg", L"C:\\", L"dwg"},
      {L"C:\\", L"C:\\", nullptr, L""},
      {L"\\\\server\\share\\p\\a", L"\\\\server\\share\\p\\a", L"\\\\server\\share\\p", L""},
      {L"\\\\server\\share\\..\\a", L"\\\\server\\share\\a", L"\\\\server\\share\\", L""},
      {L"..\\a\\b.v1.dwg", L"..\\a\\b.v1.dwg", L"..\\a", L"dwg"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << testing::PrintToString(std::wstring(c.path)));
    CTwUiPathname name;
    ASSERT_EQ(name.Parse(c.path, false), CTwUiPathname::kParseOk);
    std::wstring text;
    name.GetFullPath(text);
    EXPECT_EQ(text, c.full);
    EXPECT_EQ(name.GetExtension(), c.extension);
    CTwUiPathname parent;
    ASSERT_EQ(name.GetParent(parent), c.parent != nullptr);
    if (c.parent == nullptr) continue;
    parent.GetFullPath(text);
    EXPECT_EQ(text, c.parent);
  }
}

TEST(UiPathname, RefusesWhatNamesNoPathAndHoldsNothingAfter) {
  CTwUiPathname name;
  ASSERT_EQ(name.Parse(L"C:\\a\\b.dwg", false), CTwUiPathname::kParseOk);
  EXPECT_EQ(name.Parse(L"  ", false), CTwUiPathname::kParseEmpty);
  EXPECT_FALSE(name.IsValid());
  // Starts non-empty, so the check below proves that GetFullPath clears its output.
  std::wstring text = L"left";
  name.GetFullPath(text);
  EXPECT_EQ(text, L"");
  CTwUiPathname parent;
  EXPECT_FALSE(name.GetParent(parent));
  EXPECT_EQ(name.Parse(nullptr, false), CTwUiPathname::kParseEmpty);
  EXPECT_EQ(name.Parse(L"C:\\a|b", false), CTwUiPathname::kParseBadCharacter);
  // Allowing wildcards lifts the ban on ? and * alone: a line break is still refused.
  EXPECT_EQ(name.Parse(L"C:\\a\nb", true), CTwUiPathname::kParseBadCharacter);
  EXPECT_EQ(name.Parse(L"C:\\*.dwg", false), CTwUiPathname::kParseBadCharacter);
  EXPECT_EQ(name.Parse(L"C:\\*.dwg", true), CTwUiPathname::kParseOk);
  EXPECT_EQ(name.Parse((L"C:\\" + std::wstring(40000, L'a')).c_str(), false), CTwUiPathname::kParseTooLong);
}

}  // namespace
