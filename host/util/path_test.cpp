/*
 * Checks the path functions as pure text: no path here has to exist on disk. Each test fills a
 * table with inputs and exact expected strings, then loops over it; EXPECT_EQ does not stop the
 * loop, so one bad row does not hide the next. The first table takes single paths apart, the other
 * two join pairs, once leaving dots alone and once resolving them. LongFolder supplies an input
 * for the first and the last of these tests.
 */
#include "host/util/path.h"

#include <gtest/gtest.h>

#include <string>

#include "host/util/strings.h"

namespace {

// Turns wide paths into the narrow text that the failure traces are built from; the comparisons
// themselves stay wide.
std::string Narrow(std::wstring const& text) { return Util::MakeNarrowString(std::wstring_view(text)); }

// A folder chain well past MAX_PATH: lengths are not limited.
std::wstring LongFolder() {
  std::wstring folder = LR"(C:\)";
  // Ten names with one digit take 8 characters each with their separator, fifty with two digits
  // take 9: 80 + 450, plus 3 for the root and 4 for the last name, makes 537.
  for (int i = 0; i < 60; ++i) {
    folder += L"folder" + std::to_wstring(i) + L"\\";
  }
  // No separator follows, so that the string also serves as an expected GetDirectoryName result.
  folder += L"last";
  return folder;
}

// Every decomposition of one path in one row, so that a row reads as the
// platform's answer for that path.
struct DecompositionCase {
  std::wstring path;
  std::wstring root;
  // Unlike root, this keeps the scheme and host of a URL; it is empty when the path is nothing but
  // its root.
  std::wstring directory;
  std::wstring fileName;
  std::wstring withoutExtension;
  // Not always the rest of fileName: "a." gives "a" and an empty extension, so its dot is in
  // neither part.
  std::wstring extension;
  // In each row this is true exactly when root is not empty.
  bool rooted;
  bool url;
};

TEST(PathTest, DecomposesPathsAsThePlatformDoes) {
  const std::wstring longFolder = LongFolder();
  // The rows fill the fields by position, so they must keep the order of the struct.
  // "\\server\share\" is one character longer than its 14-character root and therefore has a
  // directory, while "\\server\share" has none.
  const DecompositionCase cases[] = {
      // path                          root               directory             file name     w/o ext   ext      rooted url
      {L"", L"", L"", L"", L"", L"", false, false},
      // drive roots and drive-relative paths
      {LR"(C:\)", LR"(C:\)", L"", L"", L"", L"", true, false},
      {L"C:", L"C:", L"", L"", L"", L"", true, false},
      {LR"(C:\a)", LR"(C:\)", LR"(C:\)", L"a", L"a", L"", true, false},
      {LR"(C:\a\b.dwg)", LR"(C:\)", LR"(C:\a)", L"b.dwg", L"b", L".dwg", true, false},
      {L"C:/a/b.dwg", L"C:/", L"C:/a", L"b.dwg", L"b", L".dwg", true, false},
      {LR"(C:\a\)", LR"(C:\)", LR"(C:\a)", L"", L"", L"", true, false},
      {LR"(D:\work\)", LR"(D:\)", LR"(D:\work)", L"", L"", L"", true, false},
      {LR"(C:\a\\b)", LR"(C:\)", LR"(C:\a)", L"b", L"b", L"", true, false},
      {L"x:b.dwg", L"x:", L"x:", L"b.dwg", L"b", L".dwg", true, false},
      {LR"(\a\b.dwg)", LR"(\)", LR"(\a)", L"b.dwg", L"b", L".dwg", true, false},
      {LR"(\)", LR"(\)", L"", L"", L"", L"", true, false},
      {LR"(1:\a)", L"", L"1:", L"a", L"a", L"", false, false},
      // relative paths and extensions
      {L"a.dwg", L"", L"", L"a.dwg", L"a", L".dwg", false, false},
      {LR"(a\b.v1.dwg)", L"", L"a", L"b.v1.dwg", L"b.v1", L".dwg", false, false},
      {LR"(..\b.dwg)", L"", L"..", L"b.dwg", L"b", L".dwg", false, false},
      {L".dwg", L"", L"", L".dwg", L"", L".dwg", false, false},
      {L"a.", L"", L"", L"a.", L"a", L"", false, false},
      {LR"(a.b\c)", L"", L"a.b", L"c", L"c", L"", false, false},
      // network shares
      {LR"(\\server\share\a\b.dwg)", LR"(\\server\share)", LR"(\\server\share\a)", L"b.dwg", L"b", L".dwg", true, false},
      {LR"(\\server\share\b.dwg)", LR"(\\server\share)", LR"(\\server\share)", L"b.dwg", L"b", L".dwg", true, false},
      {LR"(\\server\share)", LR"(\\server\share)", L"", L"", L"", L"", true, false},
      {LR"(\\server\share\)", LR"(\\server\share)", LR"(\\server\share)", L"", L"", L"", true, false},
      {L"//server/share/a.dwg", L"//server/share", L"//server/share", L"a.dwg", L"a", L".dwg", true, false},
      // long-path and device prefixes
      {LR"(\\?\C:\a\b.dwg)", LR"(\\?\C:\)", LR"(\\?\C:\a)", L"b.dwg", L"b", L".dwg", true, false},
      {LR"(\\?\C:\)", LR"(\\?\C:\)", L"", L"", L"", L"", true, false},
      {LR"(\\?\UNC\server\share\a.dwg)", LR"(\\?\UNC\server\share)", LR"(\\?\UNC\server\share)", L"a.dwg", L"a",
       L".dwg", true, false},
      {LR"(\\.\C:\a.dwg)", LR"(\\.\C:\)", LR"(\\.\C:\)", L"a.dwg", L"a", L".dwg", true, false},
      // URLs: the last component follows the last '/'; a URL has no path root
      {L"http://host/a/b.dwg", L"", L"http://host/a", L"b.dwg", L"b", L".dwg", false, true},
      {L"https://host/b.dwg", L"", L"https://host", L"b.dwg", L"b", L".dwg", false, true},
      {L"https://host", L"", L"", L"host", L"host", L"", false, true},
      {L"ftp://host:21/a/b.dwg", L"", L"ftp://host:21/a", L"b.dwg", L"b", L".dwg", false, true},
      {L"file:///C:/a/b.dwg", L"", L"file:///C:/a", L"b.dwg", L"b", L".dwg", false, true},
      {L"svn+ssh://h/x", L"", L"svn+ssh://h", L"x", L"x", L"", false, true},
      {L"c://h/x", L"c:/", L"c://h", L"x", L"x", L"", true, false},  // one letter: a drive
      {L"1a://h/x", L"", L"1a://h", L"x", L"x", L"", false, false},
      {L"http:/h/x", L"", L"http:/h", L"x", L"x", L"", false, false},
      // no length limit
      {longFolder + L"\\f.dwg", LR"(C:\)", longFolder, L"f.dwg", L"f", L".dwg", true, false},
  };
  for (auto const& c : cases) {
    // Lives for one pass of the loop, so a failure reports only the path of its own row.
    SCOPED_TRACE("path: " + Narrow(c.path));
    EXPECT_EQ(Util::Path::GetPathRoot(c.path), c.root);
    EXPECT_EQ(Util::Path::GetDirectoryName(c.path), c.directory);
    EXPECT_EQ(Util::Path::GetFileName(c.path), c.fileName);
    EXPECT_EQ(Util::Path::GetFileNameWithoutExtension(c.path), c.withoutExtension);
    EXPECT_EQ(Util::Path::GetExtension(c.path), c.extension);
    EXPECT_EQ(Util::Path::IsPathRooted(c.path), c.rooted);
    EXPECT_EQ(Util::Path::IsPathURL(c.path), c.url);
  }
}

// Shared by both join tests: `first` is the folder and `second` the relative path where
// CombineRelative is tested.
struct JoinCase {
  std::wstring first;
  std::wstring second;
  std::wstring expected;
};

// Combine only joins text, so "a" and "..\b" give "a\..\b". "C:" and "b" give "C:b" without a
// separator, because "C:\b" would start at the drive's root instead of its current folder. A
// rooted or URL second part replaces the first entirely.
TEST(PathTest, CombineJoinsWithOneSeparator) {
  const JoinCase cases[] = {
      {L"", L"", L""},
      {LR"(C:\a)", L"", LR"(C:\a)"},
      {L"", L"b", L"b"},
      {LR"(C:\a)", L"b.dwg", LR"(C:\a\b.dwg)"},
      {LR"(C:\a\)", L"b", LR"(C:\a\b)"},
      {LR"(C:\a/)", L"b", LR"(C:\a/b)"},
      {L"C:", L"b", L"C:b"},
      {LR"(C:\a)", LR"(\b)", LR"(\b)"},
      {LR"(C:\a)", L"D:b", L"D:b"},
      {LR"(C:\a)", LR"(\\s\h\b)", LR"(\\s\h\b)"},
      {L"a", LR"(..\b)", LR"(a\..\b)"},
      {L"http://h/a", L"b.dwg", L"http://h/a/b.dwg"},
      {LR"(C:\a)", L"http://h/b", L"http://h/b"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("first: " + Narrow(c.first) + "  second: " + Narrow(c.second));
    EXPECT_EQ(Util::Path::Combine(c.first, c.second), c.expected);
  }
}

// For "D:\work" and "..\..\c.dwg" the root "D:\" is set aside and "work" is the only component:
// the first ".." removes it, the second finds nothing to remove and stays, giving "D:\..\c.dwg".
// Each component carries the separator written before it, which is why "sub/c.dwg" keeps its slash
// under a backslash folder. The check for a rooted second part comes before any resolving, so
// "E:\a\..\b.dwg" keeps its dots.
TEST(PathTest, CombineRelativeResolvesDotsAgainstTheFolder) {
  // The last row cuts 4 characters, the length of "last", off this string to get the parent folder
  // with its separator still on; renaming that final folder means changing the cut too.
  const std::wstring longFolder = LongFolder();
  const JoinCase cases[] = {
      {LR"(D:\work\a)", LR"(..\b\c.dwg)", LR"(D:\work\b\c.dwg)"},
      {LR"(D:\work)", L"c.dwg", LR"(D:\work\c.dwg)"},
      {LR"(D:\work\)", L"c.dwg", LR"(D:\work\c.dwg)"},
      {LR"(D:\work)", LR"(.\sub\.\c.dwg)", LR"(D:\work\sub\c.dwg)"},
      {LR"(D:\work)", LR"(sub\\c.dwg)", LR"(D:\work\sub\c.dwg)"},
      {LR"(D:\work)", L"sub/c.dwg", LR"(D:\work\sub/c.dwg)"},
      {LR"(D:\work\..\x)", L"a", LR"(D:\x\a)"},
      {LR"(D:\work\a)", L"..", LR"(D:\work)"},
      {LR"(D:\work)", L"..", LR"(D:\)"},
      {LR"(D:\work)", LR"(sub\)", LR"(D:\work\sub\)"},
      // climbing above the root keeps the "..", for the caller to judge
      {LR"(D:\work)", LR"(..\..\c.dwg)", LR"(D:\..\c.dwg)"},
      {LR"(D:\)", LR"(..\c.dwg)", LR"(D:\..\c.dwg)"},
      {LR"(\\server\share\work)", LR"(..\..\a.dwg)", LR"(\\server\share\..\a.dwg)"},
      {LR"(a\b)", LR"(..\..\..\c)", LR"(..\c)"},
      // other roots
      {LR"(\\server\share)", L"a.dwg", LR"(\\server\share\a.dwg)"},
      {LR"(\\?\C:\work)", LR"(..\a.dwg)", LR"(\\?\C:\a.dwg)"},
      {LR"(\\?\UNC\server\share\w)", LR"(..\a.dwg)", LR"(\\?\UNC\server\share\a.dwg)"},
      {L"C:", L"a.dwg", L"C:a.dwg"},
      {L"http://h/a/b", L"../c.dwg", L"http://h/a/c.dwg"},
      // an empty folder leaves the relative path relative
      {L"", L"a.dwg", L"a.dwg"},
      {L"", LR"(.\..\a.dwg)", LR"(..\a.dwg)"},
      {L"a", L"..", L"."},
      {L"", L"", L""},
      {LR"(D:\work)", L"", LR"(D:\work)"},
      // a rooted or URL argument is already resolved
      {LR"(D:\work)", LR"(\proj\a.dwg)", LR"(\proj\a.dwg)"},
      {LR"(D:\work)", LR"(E:\a\..\b.dwg)", LR"(E:\a\..\b.dwg)"},
      {LR"(D:\work)", L"E:a.dwg", L"E:a.dwg"},
      {LR"(D:\work)", LR"(\\s\h\a.dwg)", LR"(\\s\h\a.dwg)"},
      {LR"(D:\work)", L"http://h/a.dwg", L"http://h/a.dwg"},
      // no length limit
      {longFolder, LR"(..\x\f.dwg)", longFolder.substr(0, longFolder.size() - 4) + LR"(x\f.dwg)"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("folder: " + Narrow(c.first) + "  relative: " + Narrow(c.second));
    EXPECT_EQ(Util::CombineRelative(c.first, c.second), c.expected);
  }
}

}  // namespace
