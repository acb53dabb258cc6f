#include "host/xref/first_search_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/platform/scratch_folder.h"
#include "host/platform/utf8.h"
#include "host/xref/reference_set.h"

namespace {

// Opened at the first place only where the search would answer that place;
// everywhere else nothing, and the search decides.
TEST(FirstSearchPlace, OpensOnlyWhatTheSearchWouldFindThere) {
  Korv::Platform::Testing::ScratchFolder const folder;
  folder.Write("plan/images/logo.png", "logo");
  folder.Write("plan/Scan.TIF", "scan");
  folder.Write("plan/elsewhere.png", "moved");
  folder.MakeFolder("plan/folder.png");
  std::filesystem::create_symlink(folder.Native("plan/images/logo.png"), folder.Native("plan/link.png"));
  std::wstring const parent = folder.Host(L"plan");

  struct Case {
    std::wstring saved;
    bool opened;
  };
  Case const cases[] = {
      {L"images\\logo.png", true},
      {folder.Host(L"plan\\images\\logo.png"), true},  // from the root
      {L"link.png", true},                             // a link to a file
      {L"scan.tif", false},                            // found ignoring case: the search looks
      {L"gone\\elsewhere.png", false},                 // found at a later place
      {L"folder.png", false},
      {L"missing.png", false},
      {L"https://host/logo.png", false},
      {L"", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(std::wstring_view(c.saved)));
    std::optional<Korv::Xref::OpenReferenceFile> const opened = Korv::Xref::OpenAtFirstSearchPlace(c.saved, parent);
    ASSERT_EQ(opened.has_value(), c.opened);
    if (!opened) continue;
    Korv::Xref::FoundFile const found = Korv::Xref::FindReferenceFile(c.saved, parent);
    EXPECT_EQ(opened->path(), found.path);
    EXPECT_EQ(opened->native(), found.native);
    EXPECT_GE(opened->fd(), 0);
    EXPECT_TRUE(S_ISREG(opened->status().st_mode));
  }
}

}  // namespace
