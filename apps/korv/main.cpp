// korv: the headless host as a command-line program.
//
//   korv tree DRAWING...        the tree of each drawing's attached drawings
//   korv run SCRIPT [DRAWING...] run host commands, print the module's events
//   korv shell [DRAWING...]     the same, interactively
//
// See docs/korv.md. Exit status: 0 success, 1 failure, 2 usage error.

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/korv/dependency_tree.h"
#include "apps/korv/failure.h"
#include "apps/korv/host_runtime.h"
#include "apps/korv/module_client.h"
#include "apps/korv/path_display.h"
#include "apps/korv/script_runner.h"
#include "apps/korv/terminal.h"
#include "apps/korv/tree_output.h"

namespace {

using namespace Korv::Cli;
using Clock = std::chrono::steady_clock;

struct Options {
  HostOptions host;
  bool json = false;
  bool hostPaths = false;
  ColorMode color = ColorMode::kAuto;
  bool timings = false;
  std::vector<std::string> drawings;
  std::string script;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

int Tree(Options const& options) {
  Clock::time_point const start = Clock::now();
  HostRuntime host(options.host);
  Clock::duration const startUp = Clock::now() - start;

  // Every drawing is opened before anything is printed: a report with a
  // drawing missing is not written at all.
  Clock::duration opening{};
  Clock::duration moduleWork{};
  std::vector<DependencyTree> trees;
  std::vector<std::string> failures;
  for (std::string const& drawing : options.drawings) {
    try {
      Clock::time_point const before = Clock::now();
      KrApDocument& document = host.Open(drawing);
      Clock::time_point const opened = Clock::now();
      trees.push_back(host.client().BuildDependencyTree(document));
      Clock::time_point const built = Clock::now();
      opening += opened - before;
      moduleWork += built - opened;
    } catch (Failure const& failure) {
      failures.push_back(failure.what());
    }
  }
  for (std::string const& failure : failures) std::cerr << "korv: " << Printable(failure) << '\n';
  if (!failures.empty()) return kExitFailure;

  Clock::time_point const output = Clock::now();
  PathDisplay const paths(options.hostPaths, !options.json);
  std::ostringstream text;
  if (options.json) {
    WriteTreesJson(text, trees, paths);
  } else {
    Painter const paint(UseColor(options.color));
    for (std::size_t i = 0; i < trees.size(); ++i) {
      if (i > 0) text << '\n';
      WriteTreeText(text, trees[i], paths, paint);
    }
  }
  std::cout << text.str() << std::flush;
  if (options.timings) {
    std::size_t drawings = 0;
    for (DependencyTree const& tree : trees) drawings += tree.drawings;
    std::fprintf(stderr,
                 "korv: timings: host start-up and module load %.1f ms, host opening %.1f ms, module's work "
                 "%.1f ms, output %.1f ms (%zu attached drawings)\n",
                 Milliseconds(startUp), Milliseconds(opening), Milliseconds(moduleWork),
                 Milliseconds(Clock::now() - output), drawings);
  }
  if (!std::cout) throw Failure("standard output: cannot be written");
  return kExitOk;
}

int Run(Options const& options, bool shell) {
  HostRuntime host(options.host);
  PathDisplay const paths(options.hostPaths, !options.json);
  std::unique_ptr<EventLog> const log = host.client().MakeEventLog(std::cout, paths, options.json);
  log->Attach();
  try {
    for (std::string const& drawing : options.drawings) host.Open(drawing);
    if (shell) {
      RunShell(std::cin, std::cout, isatty(STDIN_FILENO) != 0);
    } else if (options.script == "-") {
      RunScript(std::cin, "<stdin>", std::cerr);
    } else {
      std::ifstream file(options.script, std::ios::binary);
      if (!file) throw Failure(options.script + ": " + (access(options.script.c_str(), F_OK) == 0 ? "cannot be read" : "no such file"));
      RunScript(file, options.script, std::cerr);
    }
  } catch (...) {
    log->Detach();
    throw;
  }
  log->Detach();
  return kExitOk;
}

// Options that every subcommand takes.
void AddHostOptions(CLI::App& command, Options& options) {
  command.add_option("--drive", options.host.drives,
                     "Add a drive or share to the drive table: X:=/folder or \\\\server\\share=/folder "
                     "(repeatable; Z: is / unless changed; KORV_DRIVES adds more)")
      ->type_name("ROOT=FOLDER")
      ->group("Host");
  command.add_option("--module-path", options.host.modulePath,
                     "Folder to load modules from (repeatable; default: KORV_MODULE_PATH, else korv's module folder)")
      ->type_name("DIR")
      ->group("Host");
  command.add_option("--xref-path", options.host.xrefPath,
                     "Folder searched for attached drawings not found beside their parent "
                     "(repeatable; default: KORV_XREF_PATH)")
      ->type_name("DIR")
      ->group("Host");
  command.add_flag("--host-paths", options.hostPaths, "Show paths as the module sees them (host paths)")
      ->group("Output");
  command.add_flag("--json", options.json, "Write JSON for programs")->group("Output");
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(true);
  Options options;
  CLI::App app("korv: the headless host of the reference service.\n"
               "Opens drawings, loads KrXrefService.krx, shows what each drawing depends on, and runs host "
               "commands printing the module's events.",
               "korv");
  app.set_version_flag("--version", "korv " KORV_VERSION);
  app.require_subcommand(1);
  // Which command's --help a usage error points to.
  std::string usageOf = "korv";
  app.failure_message([&usageOf](CLI::App const*, CLI::Error const& error) {
    return "korv: " + std::string(error.what()) + "\nRun '" + usageOf + " --help' for usage.\n";
  });

  std::string color = "auto";

  CLI::App* const tree = app.add_subcommand("tree", "Show the tree of each drawing's attached drawings");
  tree->add_option("drawing", options.drawings, "Drawing files (native paths)")->required()->type_name("DRAWING");
  tree->add_option("--color", color, "Colour: auto (on a terminal, not with NO_COLOR), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->type_name("WHEN")
      ->group("Output");
  tree->add_flag("--timings", options.timings, "Report on stderr the time spent opening and in the module")
      ->group("Output");
  AddHostOptions(*tree, options);

  CLI::App* const run = app.add_subcommand("run", "Run host commands from a script, printing the module's events");
  run->add_option("script", options.script, "Script file, one command per line; - for standard input")
      ->required()
      ->type_name("SCRIPT");
  run->add_option("drawing", options.drawings, "Drawings to open first")->type_name("DRAWING");
  AddHostOptions(*run, options);

  CLI::App* const shell = app.add_subcommand("shell", "Type host commands, printing the module's events");
  shell->add_option("drawing", options.drawings, "Drawings to open first")->type_name("DRAWING");
  AddHostOptions(*shell, options);

  // A first word that is neither an option nor a command is a mistyped
  // command; say so rather than that a command is missing.
  if (argc == 1) {
    std::cerr << "korv: a command is required (tree, run, shell)\nRun 'korv --help' for usage.\n";
    return kExitUsage;
  }
  if (argv[1][0] != '-') {
    std::string const word = argv[1];
    if (word != "tree" && word != "run" && word != "shell") {
      std::cerr << "korv: unknown command \"" << word << "\" (commands: tree, run, shell)\n"
                << "Run 'korv --help' for usage.\n";
      return kExitUsage;
    }
    usageOf = "korv " + word;
  }
  try {
    app.parse(argc, argv);
  } catch (CLI::ParseError const& error) {
    int const code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }
  options.color = color == "always" ? ColorMode::kAlways : color == "never" ? ColorMode::kNever : ColorMode::kAuto;

  try {
    if (tree->parsed()) return Tree(options);
    if (run->parsed()) return Run(options, false);
    return Run(options, true);
  } catch (Failure const& failure) {
    std::cout.flush();
    std::cerr << "korv: " << Printable(failure.what()) << '\n';
    return failure.exitCode();
  } catch (std::exception const& error) {
    std::cout.flush();
    std::cerr << "korv: " << Printable(error.what()) << '\n';
    return kExitFailure;
  }
}
