// A session left to the exit handlers: a program that keeps its host in a
// static and simply ends must end cleanly, whatever order its statics and
// the host library's were made in.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/xref/testing/project_builder.h"

extern char** environ;

namespace {

// Runs the program to its end, with the test modules on its module path;
// the wait status.
int RunToEnd(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string modulePath = "KORV_MODULE_PATH=" KORV_FIXTURE_DIR;
  std::vector<char*> environment{modulePath.data()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("KORV_MODULE_PATH=")) continue;
    environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environment.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

TEST(SessionAtExit, AStaticSessionEndsTheProgramCleanlyAndWhatItLeftOpenStillShows) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("plan.dwg").Attach(L"Site", L"site.dwg").Attach(L"Grid", L"grid.dwg", {.overlay = true});
  project.Drawing("site.dwg").Attach(L"Grid", L"grid.dwg");
  project.Drawing("grid.dwg");
  project.Drawing("other.dwg").Attach(L"Site", L"site.dwg");
  project.Write();
  std::string const plan = Util::MakeNarrowString(project.Host("plan.dwg"));
  std::string const other = Util::MakeNarrowString(project.Host("other.dwg"));
  // Returning from main and std::exit from deeper down both run the exit
  // handlers; commands leave statics of their own behind. The ledger still
  // counts what the late teardown destroys: an object left open shows.
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  for (Case const& c : {Case{{plan, other}, 0}, Case{{"--exit", plan}, 0},
                        Case{{"--command", "-XREF Attach grid.dwg Grid2", other}, 0},
                        Case{{"--command", "-XREF Detach Site", other}, 0},
                        Case{{"--load", "KorvFixture.krx", plan}, 0}, Case{{"--leave-open", plan}, 5}}) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments{KORV_STATIC_SESSION};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    int const status = RunToEnd(arguments);
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                           : "status " + std::to_string(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
  }
}

}  // namespace
