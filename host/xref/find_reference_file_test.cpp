#include "host/xref/find_reference_file.h"

#include <gtest/gtest.h>

#include <string>

#include "host/platform/path_mapping.h"
#include "host/platform/scratch_folder.h"
#include "host/platform/utf8.h"

namespace {

// What the search hands on is what the reader and the display would work
// out again: the native path that converting the host path gives, found or
// not, and for what it found the status a stat of that path gives now.
TEST(FindReferenceFile, HandsOnTheNativePathAndTheStatusItSaw) {
  Korv::Platform::Testing::ScratchFolder const folder;
  folder.Write("plan/sub/a.dwg", "drawing a");
  folder.Write("plan/Sub/B.dwg", "drawing b");
  folder.Write("plan/moved.dwg", "moved here");
  folder.MakeFolder("plan/folder.dwg");
  std::wstring const parent = folder.Host(L"plan");

  struct Case {
    std::wstring saved;
    bool found;
    std::string native;  // relative to the scratch folder; empty for none
  };
  Case const cases[] = {
      {L"sub\\a.dwg", true, "plan/sub/a.dwg"},
      {L"SUB\\b.DWG", true, "plan/Sub/B.dwg"},           // ignoring case
      {L"gone\\moved.dwg", true, "plan/moved.dwg"},      // at a later place
      {L"folder.dwg", true, "plan/folder.dwg"},          // something that is no file
      {L"missing.dwg", false, "plan/missing.dwg"},
      {L"SUB\\none.dwg", false, "plan/Sub/none.dwg"},    // its folder found ignoring case
      {L"no\\such\\x.dwg", false, "plan/no/such/x.dwg"},
      {L"https://host/x.dwg", false, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(std::wstring_view(c.saved)));
    Korv::Xref::FoundFile const found = Korv::Xref::FindReferenceFile(c.saved, parent);
    ASSERT_EQ(found.found, c.found);
    EXPECT_EQ(found.native, c.native.empty() ? std::string() : folder.Native(c.native));
    if (!c.native.empty()) {
      EXPECT_EQ(found.native, Korv::Platform::ToNativePath(found.path).value_or("")) << "as converting it gives";
    }
    if (!found.found) {
      EXPECT_EQ(found.failure, Korv::eDrawingFileNotFound);
      continue;
    }
    struct stat now {};
    ASSERT_EQ(::stat(found.native.c_str(), &now), 0);
    EXPECT_EQ(found.status.st_ino, now.st_ino);
    EXPECT_EQ(found.status.st_mode, now.st_mode);
    EXPECT_EQ(found.status.st_size, now.st_size);
    EXPECT_EQ(found.file.inode, static_cast<std::uint64_t>(now.st_ino));
  }
}

}  // namespace
