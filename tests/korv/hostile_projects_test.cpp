// korv on projects a new user could hand it by mistake or on purpose:
// chains far deeper than the host loads, circular references, one file
// attached ten thousand times, blocks nested ten thousand deep, names and
// paths at the host's and the system's limits, symbolic-link loops, folders
// and files swapped, files nobody may read. Every run ends by itself within
// its bounds (time and peak memory, for the sanitizer build) with a message
// naming the file and the cause.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/korv/hostile_projects.h"
#include "tests/korv/hostile_test_support.h"

namespace {

using Korv::Testing::Attached;
using Korv::Testing::Bounds;
using Korv::Testing::Count;
using Korv::Testing::Has;
using Korv::Testing::HostileProject;
using Korv::Testing::KorvRun;
using Korv::Testing::LineWith;
namespace fs = std::filesystem;

// What a small project costs under the sanitizers is about 0.1 s and 150 MB;
// these leave room for a loaded machine, not for a walk gone quadratic.
constexpr Bounds kSmall{20, 512};
constexpr Bounds kLarge{60, 1024};

class HostileProjects : public HostileProject {
 protected:
  // Every command a user would try on one drawing: the three reports, and
  // a script that opens it, reloads every reference twice and undoes.
  std::vector<KorvRun> RunEveryCommand(std::string const& drawing, Bounds bounds) {
    std::vector<KorvRun> runs;
    for (char const* command : {"tree", "deps", "graph"}) runs.push_back(Korv({command, drawing}, bounds));
    std::string const script =
        Script("reload.scr", {"OPEN " + drawing, "-XREF Reload *", "-XREF Reload *", "UNDO \"\""});
    runs.push_back(Korv({"run", script}, bounds));
    return runs;
  }
};

TEST_F(HostileProjects, ATenThousandDeepChainIsCutWhereTheHostStopsLoading) {
  Korv::Testing::WriteChain(Folder(), 10000);
  std::vector<KorvRun> const runs = RunEveryCommand("c0.dwg", kSmall);
  for (KorvRun const& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err;
  // The host loads 32 levels below the drawing; the 33rd says why it is not.
  EXPECT_TRUE(Has(runs[0].out, "C33  c33.dwg  unresolved  (nested deeper than the host loads)")) << runs[0].out;
  EXPECT_TRUE(Has(runs[0].out, "33 attached drawings: 32 loaded, 1 unresolved")) << runs[0].out;
  EXPECT_TRUE(Has(runs[1].out, "33 files: 0 missing, 0 stale, 1 unresolved")) << runs[1].out;
  EXPECT_TRUE(Has(runs[2].out, "c33.dwg") && !Has(runs[2].out, "c34.dwg"));
  EXPECT_EQ(Count(runs[3].out, "monitor.DependencyFilesReloaded [Xref C1 c1.dwg -]"), 2u) << runs[3].out;
}

TEST_F(HostileProjects, CircularReferencesOfAnyLengthAreListedOnceAndNotFollowed) {
  for (int const length : {1, 2, 1000}) {
    SCOPED_TRACE("a circle of " + std::to_string(length));
    fs::path const circle = Folder() / ("circle" + std::to_string(length));
    Korv::Testing::WriteCycle(circle, length);
    std::string const drawing = "circle" + std::to_string(length) + "/c0.dwg";
    std::vector<KorvRun> const runs = RunEveryCommand(drawing, kSmall);
    for (KorvRun const& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err;
    if (length <= 32) {
      // Back at the top: noted as circular, the walk goes no further.
      EXPECT_EQ(Count(runs[0].out, "(circular reference, not followed)"), 1u) << runs[0].out;
    } else {
      // Longer than the host loads: cut like any deep chain.
      EXPECT_TRUE(Has(runs[0].out, "(nested deeper than the host loads)")) << runs[0].out;
    }
  }
}

TEST_F(HostileProjects, TenThousandReferencesToOneFileReadItOnce) {
  Korv::Testing::WriteReferencesToOne(Folder(), 10000);
  std::vector<KorvRun> const runs = RunEveryCommand("host.dwg", kLarge);
  for (KorvRun const& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(runs[0].out, "1 attached drawing: 1 loaded")) << runs[0].out.substr(runs[0].out.size() - 300);
  EXPECT_EQ(Count(runs[0].out, "(shared, listed above)"), 9999u);
  EXPECT_EQ(Count(runs[3].out, "monitor.DependencyFilesReloaded"), 2u);
}

// One command erasing, copying or pasting thousands of distinct references
// ends in time linear in them (the instance counts of each reference and
// the block each instance goes into are not redone per instance).
TEST_F(HostileProjects, FiveThousandReferencesErasedCopiedAndPastedInOneCommandEach) {
  Korv::Testing::WriteReferencesToOne(Folder(), 5000);
  std::string const script =
      Script("many.scr", {"OPEN host.dwg", "ERASE ALL \"\"", "UNDO \"\"", "COPYCLIP ALL \"\"", "PASTECLIP"});
  KorvRun const run = Korv({"run", script}, Bounds{40, 3072});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Count(run.out, "monitor.DependenciesErased"), 5000u);
  EXPECT_EQ(Count(run.out, "monitor.InstancesAdded"), 5000u);
}

TEST_F(HostileProjects, BlocksNestedTenThousandDeepAreWalkedWithoutOverflow) {
  Korv::Testing::WriteNestedBlocks(Folder(), 10000);
  KorvRun const tree = Korv({"tree", "host.dwg"}, kSmall);
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_TRUE(Has(tree.out, "X  leaf.dwg  loaded")) << tree.out;
  // Commands that walk the nest: insert it again, copy and paste it, bind
  // the reference at its bottom, edit a block halfway down, save, undo.
  std::string const script = Script("nest.scr", {"OPEN host.dwg", "INSERT B0", "COPYCLIP ALL \"\"", "PASTECLIP",
                                                 "-XREF Unload X", "-XREF Reload X", "BIND X", "REFEDIT B5000",
                                                 "REFCLOSE Discard", "SAVEAS copy.dwg", "UNDO 4"});
  KorvRun const run = Korv({"run", script}, kSmall);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(Folder() / "copy.dwg"));
}

// A drawing attaching one file by `path` under block `block`; korv tree on
// it (or on the file itself when `direct`).
struct LimitCase {
  std::string what;
  std::string block;
  std::string path;     // as saved in the drawing
  std::string content;  // the attached file's content; empty: none made
  bool direct;          // korv tree on the attached file itself
  int exit;
  std::string expected;  // in standard output (exit 0) or standard error
};

TEST_F(HostileProjects, NamesPathsAndSizesAtTheLimitsEndWithTheCause) {
  std::string const leaf = R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}],)"
                           R"( "blocks": [{"name": "*Model_Space"}, {"name": "*Paper_Space"}]})";
  std::string const name255 = std::string(251, 'n') + ".dwg";  // the longest file name the system takes
  std::string const name256 = std::string(252, 'n') + ".dwg";
  std::string const deepFolders = [] {
    std::string path;
    for (int i = 0; i < 25; ++i) path += std::string(200, 'd') + "/";  // past the system's 4096-byte paths
    return path + "x.dwg";
  }();
  auto nested = [](int depth) {
    return R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}], "blocks": [], "x": )" +
           std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']') +
           "}";
  };
  std::vector<LimitCase> const cases = {
      {"a 255-byte file name", "N255", name255, leaf, false, 0, "loaded"},
      {"a 256-byte file name", "N256", name256, "", false, 0, "not found"},
      {"a path past the system's length", "DEEP", deepFolders, "", false, 0, "not found"},
      {"a 32767-character path, the host's longest", "LONG", std::string(32763, 'p') + ".dwg", "", false, 0,
       "not found"},
      {"a 32768-character path", "TOO-LONG", std::string(32764, 'p') + ".dwg", "", false, 1,
       "host.dwg: /blocks/2/xref/path: a path longer than 32767 characters"},
      {"a block name of 100000 characters", std::string(100000, 'B'), "leaf.dwg", leaf, false, 0, "loaded"},
      {"a document nested 100000 deep", "DEEPJSON", "deep.dwg", nested(100000), true, 1,
       "deep.dwg: /: nested deeper than 64 levels"},
      {"a document nested 100000 deep, attached", "DEEPJSON", "deep.dwg", nested(100000), false, 0,
       "read failure 5  (a malformed drawing)"},
  };
  for (LimitCase const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path const project = Folder() / "project";
    fs::remove_all(project);
    Korv::Testing::WriteDrawing(project / "host.dwg", std::vector<Attached>{{c.block, c.path}});
    if (!c.content.empty()) std::ofstream(project / c.path) << c.content;
    Korv::Testing::KorvRunOptions options;
    options.folder = project;
    KorvRun const run = Korv({"tree", c.direct ? c.path : "host.dwg"}, kSmall, options);
    EXPECT_EQ(run.exitCode, c.exit) << run.err;
    EXPECT_TRUE(Has(c.exit == 0 ? run.out : run.err, c.expected)) << run.out.substr(0, 600) << run.err.substr(0, 600);
    if (c.exit != 0) {
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(HostileProjects, AFileLargerThanTheHostReadsIsRefusedUnread) {
  // Sparse: 2 GiB and a byte take no disk and no time to make.
  {
    std::ofstream huge(Folder() / "huge.dwg", std::ios::binary);
    huge.seekp((std::streamoff{1} << 31));
    huge.put('\n');
  }
  Korv::Testing::WriteDrawing(Folder() / "host.dwg", std::vector<Attached>{{"HUGE", "huge.dwg"}});
  KorvRun const direct = Korv({"tree", "huge.dwg"}, kSmall);
  EXPECT_EQ(direct.exitCode, 1);
  EXPECT_EQ(direct.err, "korv: huge.dwg: too large for a drawing file\n");
  KorvRun const attached = Korv({"tree", "host.dwg"}, kSmall);
  EXPECT_EQ(attached.exitCode, 0) << attached.err;
  EXPECT_TRUE(Has(attached.out, "HUGE  huge.dwg  read failure 5")) << attached.out;
}

TEST_F(HostileProjects, LinkLoopsAndFoldersAndFilesInEachOthersPlaceAreNamed) {
  Korv::Testing::WriteDrawing(Folder() / "leaf.dwg", std::vector<Attached>{});
  fs::create_symlink("loop-b.dwg", Folder() / "loop-a.dwg");
  fs::create_symlink("loop-a.dwg", Folder() / "loop-b.dwg");
  fs::create_directories(Folder() / "folder.dwg");
  fs::create_directories(Folder() / "links");
  fs::create_symlink("..", Folder() / "links" / "up");  // a folder that contains itself
  std::string upAndUp;
  for (int i = 0; i < 40; ++i) upAndUp += "links/up/";
  Korv::Testing::WriteDrawing(Folder() / "host.dwg", std::vector<Attached>{{"LOOP", "loop-a.dwg"},
                                                                           {"FOLDER", "folder.dwg"},
                                                                           {"BELOW", "leaf.dwg/inner.dwg"},
                                                                           {"ROUND", upAndUp + "leaf.dwg"}});
  struct Direct {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Direct> const direct = {
      {{"tree", "loop-a.dwg"}, "korv: loop-a.dwg: cannot be reached: a loop of symbolic links\n"},
      {{"deps", "folder.dwg"}, "korv: folder.dwg: is a folder, not a drawing\n"},
      {{"graph", "leaf.dwg/inner.dwg"}, "korv: leaf.dwg/inner.dwg: no such file (a part of its path is a file, not a folder)\n"},
      {{"run", "loop-a.dwg"}, "korv: loop-a.dwg: cannot be reached: a loop of symbolic links\n"},
      {{"run", "folder.dwg"}, "korv: folder.dwg: is a folder, not a script\n"},
  };
  for (Direct const& c : direct) {
    KorvRun const run = Korv(c.args, kSmall);
    EXPECT_EQ(run.exitCode, 1) << c.args[1];
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  KorvRun const tree = Korv({"tree", "host.dwg"}, kSmall);
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_TRUE(Has(LineWith(tree.out, "LOOP "), "not found")) << tree.out;
  EXPECT_TRUE(Has(LineWith(tree.out, "FOLDER "), "read failure 4  (the file cannot be read)")) << tree.out;
  EXPECT_TRUE(Has(LineWith(tree.out, "BELOW "), "not found")) << tree.out;
  EXPECT_TRUE(Has(LineWith(tree.out, "ROUND "), "loaded")) << tree.out;
}

TEST_F(HostileProjects, FilesAndFoldersNobodyMayReadAreNamedWithTheCause) {
  // Permissions do not bind root: as root, korv runs as the unprivileged
  // user 65534 instead, which can only be done when that user can reach
  // korv and this folder.
  Korv::Testing::KorvRunOptions options;
  options.asNobody = ::geteuid() == 0;
  Korv::Testing::WriteDrawing(Folder() / "leaf.dwg", std::vector<Attached>{});
  Korv::Testing::WriteDrawing(Folder() / "closed" / "inside.dwg", std::vector<Attached>{});
  fs::copy_file(Folder() / "leaf.dwg", Folder() / "secret.dwg");
  Korv::Testing::WriteDrawing(Folder() / "host.dwg",
                              std::vector<Attached>{{"SECRET", "secret.dwg"}, {"INSIDE", "closed/inside.dwg"}});
  std::string const script = Script("secret.scr", {"OPEN leaf.dwg"});
  KorvRun const probe = Korv({"tree", "leaf.dwg"}, kSmall, options);
  if (probe.exitCode != 0) GTEST_SKIP() << "korv cannot run as an unprivileged user here: " << probe.err;
  ::chmod((Folder() / "secret.dwg").c_str(), 0);
  ::chmod((Folder() / "secret.scr").c_str(), 0);
  ::chmod((Folder() / "closed").c_str(), 0);
  struct Direct {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Direct> const direct = {
      {{"tree", "secret.dwg"}, "korv: secret.dwg: cannot be read: permission denied\n"},
      {{"deps", "closed/inside.dwg"},
       "korv: closed/inside.dwg: cannot be reached: permission denied (a folder on its path cannot be searched)\n"},
      {{"run", script}, "korv: secret.scr: cannot be read: Permission denied\n"},
  };
  for (Direct const& c : direct) {
    KorvRun const run = Korv(c.args, kSmall, options);
    EXPECT_EQ(run.exitCode, 1) << c.args[1];
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  KorvRun const tree = Korv({"tree", "host.dwg"}, kSmall, options);
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_TRUE(Has(LineWith(tree.out, "SECRET "), "read failure 4  (the file cannot be read)")) << tree.out;
  EXPECT_TRUE(Has(LineWith(tree.out, "INSIDE "), "not found")) << tree.out;
}

}  // namespace
