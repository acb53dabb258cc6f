#include "host/xref/native_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A path split into folder and name gives back its text exactly, at the
// root, without a folder, with a trailing '/', and beside paths of its
// folder and of others made by the same maker.
TEST(NativePath, GivesBackTheTextItWasMadeFrom) {
  Korv::Xref::NativeFolders folders;
  std::string const texts[] = {"/srv/plans/a.dwg", "/srv/plans/b.dwg", "/srv/plansx/a.dwg", "/srv/plans",
                               "/a.dwg",           "/",                "a.dwg",             "/srv/plans/",
                               "//twice//b.dwg",   ""};
  for (std::string const& text : texts) {
    auto const path = folders.Make(text);
    EXPECT_EQ(path.Text(), text);
    EXPECT_EQ(path.size(), text.size()) << text;
    EXPECT_TRUE(path == text) << text;
    EXPECT_EQ(path.empty(), text.empty()) << text;
  }
  Korv::Xref::NativePath a = folders.Make("/srv/plans/a.dwg");
  for (std::string const other : {"/srv/plans/b.dwg", "/srv/plansa.dwg", "/srv/plan/sa.dwg", "/srv/plans/a.dw", ""}) {
    EXPECT_FALSE(a == other) << other;
  }
  // Paths outlive their maker, and copies each other.
  Korv::Xref::NativePath kept;
  {
    Korv::Xref::NativeFolders gone;
    kept = gone.Make("/gone/x.dwg");
  }
  EXPECT_EQ(kept.Text(), "/gone/x.dwg");
  Korv::Xref::NativePath copy = a;
  a = Korv::Xref::NativePath();
  EXPECT_FALSE(a);
  EXPECT_EQ(a.Text(), "");
  EXPECT_EQ(copy.Text(), "/srv/plans/a.dwg");
}

}  // namespace
