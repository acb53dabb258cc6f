// korv on a 200 MB drawing: heavy (a minute or more under the sanitizers),
// so it carries the ctest label "heavy", which `make test` leaves out and
// `make test-heavy` runs. It reads the whole drawing once per command and
// ends within its bounds.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "bench/xref_project_generator.h"
#include "tests/korv/hostile_test_support.h"

namespace {

using Korv::Testing::Has;
using Korv::Testing::KorvRun;

class LargeDrawing : public Korv::Testing::HostileProject {};

TEST_F(LargeDrawing, TwoHundredMegabytesAreReadWithinBounds) {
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

}  // namespace
