// korv on projects too heavy for every test run (minutes under the
// sanitizers): a 200 MB drawing, and ten thousand drawings each attached by
// the top one and attaching the next. They carry the ctest label "heavy",
// which `make test` leaves out and `make test-heavy` runs.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "bench/xref_project_generator.h"
#include "tests/korv/hostile_projects.h"
#include "tests/korv/hostile_test_support.h"

namespace {

using Korv::Testing::Has;
using Korv::Testing::KorvRun;

class HeavyProjects : public Korv::Testing::HostileProject {};

TEST_F(HeavyProjects, TwoHundredMegabytesAreReadWithinBounds) {
  // About 31 bytes of file per entity.
  Korv::Bench::WriteLargeDrawing(Folder(), 6'700'000);
  ASSERT_GE(std::filesystem::file_size(Folder() / "large.dwg"), 200'000'000u);
  // Measured on this project's machines (208 MB): 94 s and 1.9 GB peak with
  // the sanitizers, 3.2 s and 690 MB without; the bounds allow for a busy
  // machine.
  Korv::Testing::Bounds const bounds{300, 4096};
  KorvRun const tree = Korv({"tree", "large.dwg"}, bounds);
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_TRUE(Has(tree.out, "no attached drawings")) << tree.out;
  std::ofstream(Folder() / "open.scr") << "OPEN large.dwg\nREGEN\nUNDO \"\"\n";
  KorvRun const run = Korv({"run", "open.scr"}, bounds);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Every drawing one level below the top, and a path through all of them in
// the graph: walks of the graph go ten thousand deep. Erasing every
// reference and undoing is judged once per reference.
TEST_F(HeavyProjects, TenThousandDrawingsOnOnePathThroughTheGraph) {
  Korv::Testing::WriteLadder(Folder(), 10000);
  // Measured: 10 to 16 s and up to 940 MB per command with the sanitizers,
  // about 1 s and 150 MB without.
  Korv::Testing::Bounds const bounds{120, 3072};
  for (char const* command : {"tree", "deps", "graph"}) {
    KorvRun const run = Korv({command, "host.dwg"}, bounds);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  std::ofstream(Folder() / "erase.scr") << "OPEN host.dwg\n-XREF Unload D5000\n-XREF Reload *\nERASE ALL \"\"\nUNDO \"\"\n";
  KorvRun const run = Korv({"run", "erase.scr"}, bounds);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Korv::Testing::Count(run.out, "monitor.DependenciesErased"), 10000u);
}

}  // namespace
