/*
 * Checks the file-status query against files in a scratch folder, and the URL conversion against
 * plain texts. The first test reuses one CFileStatus for a file, a folder and links, then for
 * paths that must fail without writing to it. The second is a table of URLs and the paths they
 * give, where a refused URL gives an empty path.
 */
#include "host/util/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/platform/scratch_folder.h"
#include "host/util/strings.h"

namespace {

using Korv::Platform::Testing::ScratchFolder;

TEST(FileStatus, ReportsSizeTimeAttributesAndFullName) {
  const ScratchFolder scratch;
  const std::string file = scratch.Write("Book.xlsx", "twelve bytes");
  // The first entry is the access time, the second the write time. Both lie one nanosecond before
  // 1700000001, so rounding would show.
  const struct timespec times[2] = {{1700000000, 999999999}, {1700000000, 999999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  scratch.Link(scratch.Native("gone"), "dangling");

  CFileStatus status;
  // The test creates no folder "Sub", so "Sub\.." must be folded away. The file is found although
  // its case differs, and fullName keeps the spelling asked for, not the one on disk.
  ASSERT_TRUE(KrUt::GetFileStatus(scratch.Host(L"Sub\\..\\BOOK.xlsx"), status));
  EXPECT_EQ(status.lastWriteTime, 1700000000) << "whole seconds, never rounded up";
  EXPECT_EQ(status.size, 12u);
  EXPECT_EQ(status.attributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(status.fullName, scratch.Host(L"BOOK.xlsx"));

  ASSERT_TRUE(KrUt::GetFileStatus(scratch.Host().c_str(), status));
  EXPECT_EQ(status.attributes, FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(KrUt::GetFileStatus(scratch.Host(L"dangling"), status));
  EXPECT_EQ(status.attributes, FILE_ATTRIBUTE_REPARSE_POINT);
  // A link reports itself as a link, and its target's size, whether the
  // path is found as written or ignoring case.
  scratch.Link(file, "shortcut");
  for (std::wstring const& link : {scratch.Host(L"shortcut"), scratch.Host(L"SHORTCUT")}) {
    ASSERT_TRUE(KrUt::GetFileStatus(link, status));
    EXPECT_EQ(status.attributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(status.size, 12u);
  }

  status.size = 77;
  // The last path is that of the existing file with a NUL after it; cut at the NUL, it would be
  // found.
  for (std::wstring const& nothing : {scratch.Host(L"missing.xlsx"), std::wstring(L"Q:\\Book.xlsx"),
                                      std::wstring(L"https://h/Book.xlsx"), scratch.Host(L"Book.xlsx") + std::wstring(1, L'\0')}) {
    EXPECT_FALSE(KrUt::GetFileStatus(nothing, status)) << Util::MakeNarrowString(std::wstring_view(nothing));
  }
  EXPECT_FALSE(KrUt::GetFileStatus(static_cast<const wchar_t*>(nullptr), status));
  EXPECT_EQ(status.size, 77u) << "a failed query leaves the status alone";
}

TEST(FileStatus, PathFromUrl) {
  // In "%C3%A9" the two bytes must be decoded together to give one character. In "a%2.xlsx" the
  // second hex digit is a '.', so the whole URL is refused.
  const struct {
    std::wstring url;
    std::wstring path;
  } cases[] = {
      {L"file:///C:/Data/Book%20One.xlsx", L"C:\\Data\\Book One.xlsx"},
      {L"FILE://localhost/C:/a.xlsx", L"C:\\a.xlsx"},
      {L"file://server/share/a.xlsx", L"\\\\server\\share\\a.xlsx"},
      {L"file:///srv/a.xlsx?x=1#top", L"\\srv\\a.xlsx"},
      {L"file:///C:/%C3%A9t%C3%A9.xlsx", L"C:\\\u00e9t\u00e9.xlsx"},
      {L"file:///C:/a%00.xlsx", L""},  // would cut the name short
      {L"file:///C:/a%2.xlsx", L""},
      {L"https://host/a.xlsx", L""},
      {L"..\\Data\\Book.xlsx", L"..\\Data\\Book.xlsx"},  // already a path
      {L"C:\\Data\\Book.xlsx", L"C:\\Data\\Book.xlsx"},
      {L"", L""},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(KrUt::GetPathFromUrl(c.url), c.path) << Util::MakeNarrowString(std::wstring_view(c.url));
  }
}

}  // namespace
