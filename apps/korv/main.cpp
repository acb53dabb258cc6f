// korv: the headless host as a command-line program.
//
//   korv tree DRAWING...        the tree of each drawing's attached drawings
//   korv deps DRAWING...        every file each drawing depends on, of every kind
//   korv graph DRAWING...       the same as a picture (Graphviz)
//   korv run SCRIPT [DRAWING...] run host commands, print the module's events
//   korv shell [DRAWING...]     the same, interactively
//   korv pack DRAWING... -o BUNDLE  every file they depend on, in one zip or folder
//   korv repath DRAWING... --from OLD --to NEW   rewrite saved paths, save
//   korv watch DRAWING...       what changes on disk among their files, as it happens
//
// See docs/korv.md. Exit status: 0 success, 1 failure, 2 usage error.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/korv/coloured_lines.h"
#include "apps/korv/dependency_tree.h"
#include "apps/korv/failure.h"
#include "apps/korv/file_cause.h"
#include "apps/korv/host_runtime.h"
#include "apps/korv/module_client.h"
#include "apps/korv/pack_command.h"
#include "apps/korv/graph_output.h"
#include "apps/korv/path_display.h"
#include "apps/korv/preview_command.h"
#include "apps/korv/profile_command.h"
#include "apps/korv/progress_line.h"
#include "apps/korv/repath_command.h"
#include "apps/korv/report_output.h"
#include "apps/korv/repository_library.h"
#include "apps/korv/script_runner.h"
#include "apps/korv/terminal.h"
#include "apps/korv/tree_output.h"
#include "apps/korv/watch_command.h"
#include "host/db/one_open_file_times.h"
#include "host/models/pellano_model_def.h"
#include "host/util/strings.h"

namespace {

using namespace Korv::Cli;
using Clock = std::chrono::steady_clock;

// One set of settings shared by the subcommands: several of them bind their arguments to the same
// fields, which works because exactly one subcommand is parsed in a run. A field that the chosen
// command does not offer keeps the default given here.
struct Options {
  HostOptions host;
  bool json = false;
  bool hostPaths = false;
  ColorMode color = ColorMode::kAuto;
  bool timings = false;
  bool verbose = false;
  std::vector<std::string> drawings;
  std::string script;
  // korv deps and korv graph.
  bool flat = false;
  bool csv = false;
  std::vector<std::string> failOn;
  std::string checksumLibrary;
  std::string repository;
  // The default needs no rendering: Graph writes the dot text itself and calls RenderGraph only
  // for the other formats.
  std::string format = "dot";
  std::string outputFile;
};

// Converts to floating point, so parts of a millisecond are kept: 1500 microseconds give 1.5.
double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Works in three stages: start the host, open every drawing and build its tree, then write all
// trees at once. The times of the stages are kept apart for --timings.
int Tree(Options const& options) {
  Clock::time_point const start = Clock::now();
  HostRuntime host(options.host);
  Clock::duration const startUp = Clock::now() - start;

  // Models are listed only when their classes are there (see Reports).
  Korv::Models::DemandLoadModelClasses();
  // Every drawing is opened before anything is printed: a report with a
  // drawing missing is not written at all.
  Clock::duration opening{};
  // Both durations are sums over the drawings that succeeded; one that throws is left out, because
  // the additions come last in the try block.
  Clock::duration moduleWork{};
  std::vector<DependencyTree> trees;
  std::vector<std::string> failures;
  for (std::string const& drawing : options.drawings) {
    // A Failure is kept and the loop goes on, so one run names all the drawings that cannot be
    // used. Other exceptions are not caught here and end the command in main.
    try {
      // The tree is of the drawing as this open loaded it.
      Korv::Db::OneOpenFileTimes const fileTimes;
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
  // The whole text is composed in memory first, so an exception while it is being written leaves
  // standard output untouched.
  std::ostringstream text;
  if (options.json) {
    WriteTreesJson(text, trees, paths);
  } else {
    Painter const paint(UseColor(options.color));
    for (std::size_t i = 0; i < trees.size(); ++i) {
      // A blank line goes between two trees, not before the first or after the last.
      if (i > 0) text << '\n';
      WriteTreeText(text, trees[i], paths, paint, options.verbose);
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
  // The flush above has pushed the text out, so a write that failed, for example on a full disk,
  // has set the stream's state by now.
  if (!std::cout) throw Failure("standard output: cannot be written");
  return kExitOk;
}

// Opens each drawing and asks the module for its report; every drawing is
// opened before anything is printed. Failures go to stderr.
// Time spent by korv deps, for --timings.
struct ReportTimings {
  // Both start at zero and grow with each drawing that is reported, so they are totals for the
  // command and not times of the last drawing.
  Clock::duration opening{};
  Clock::duration requests{};
};

// Returns the reports in the order of the drawings given. A drawing that fails is left out of the
// result and sets `failed`, so callers must look at `failed` before they use the reports: they
// cannot tell from the vector which drawing is absent.
std::vector<DependencyReport> Reports(HostRuntime& host, Options const& options, bool& failed,
                                      ReportTimings& timings) {
  std::vector<DependencyReport> reports;
  std::vector<std::string> failures;
  // Models are objects of classes a module brings; the host loads it on
  // demand before a drawing that holds them is read. Without it (not
  // installed) models are simply not listed.
  Korv::Models::DemandLoadModelClasses();
  ProgressLine progress(!options.json, options.drawings.size());
  for (std::string const& drawing : options.drawings) {
    try {
      progress.Opening(drawing);
      Clock::time_point const before = Clock::now();
      KrApDocument& document = host.Open(drawing);
      Clock::time_point const opened = Clock::now();
      // With --repository given, a runtime error from the module's client is turned into a Failure
      // that names the option, so the outer handler lists it with the other drawings' failures.
      // Without the option the error is passed on as it is.
      try {
        reports.push_back(host.client().BuildDependencyReport(document, options.repository));
      } catch (std::runtime_error const& error) {
        if (options.repository.empty()) throw;
        throw Failure(std::string("--repository: ") + error.what());
      }
      timings.opening += opened - before;
      timings.requests += Clock::now() - opened;
      // The first entry is the drawing itself and is not counted: a report of 5 entries means 4
      // files. The subtraction relies on that entry being there, since the unsigned size would
      // wrap round on an empty report.
      progress.Opened(reports.back().entries.size() - 1);
    } catch (Failure const& failure) {
      failures.push_back(failure.what());
    }
  }
  // The progress line is ended before the failures are written, so that they do not land in the
  // middle of it.
  progress.Finish();
  for (std::string const& failure : failures) std::cerr << "korv: " << Printable(failure) << '\n';
  failed = !failures.empty();
  return reports;
}

// Writes the reports in one of three forms and then, for --fail-on, judges the same entries again
// to choose the exit status. The report is written in full even when the status is going to be 1.
int Deps(Options const& options) {
  // Loaded before the module is first asked for a checksum, and kept until
  // the host is gone, as the add-in has it.
  Clock::time_point const start = Clock::now();
  // Locals are destroyed in reverse order, so this must stay declared above the host for the
  // library to outlive it.
  RepositoryLibrary const library(options.checksumLibrary);
  HostRuntime host(options.host);
  Clock::duration const startUp = Clock::now() - start;
  bool failed = false;
  ReportTimings timings;
  std::vector<DependencyReport> const reports = Reports(host, options, failed, timings);
  if (failed) return kExitFailure;

  Clock::time_point const output = Clock::now();
  PathDisplay const paths(options.hostPaths, !options.json);
  std::ostringstream text;
  if (options.json) {
    // JSON, CSV and --flat exclude one another when the command line is parsed, so the order of
    // these branches never has to settle a conflict.
    WriteReportsJson(text, reports, paths);
  } else if (options.csv) {
    WriteReportsCsv(text, reports, paths);
  } else {
    Painter const paint(UseColor(options.color));
    for (std::size_t i = 0; i < reports.size(); ++i) {
      if (i > 0) text << '\n';
      WriteReportText(text, reports[i], paths, paint, options.flat);
    }
  }
  std::cout << text.str() << std::flush;
  if (!std::cout) throw Failure("standard output: cannot be written");
  if (options.timings) {
    std::size_t files = 0;
    // As in Reports, the drawing's own entry is taken off each count.
    for (DependencyReport const& report : reports) files += report.entries.size() - 1;
    std::fprintf(stderr,
                 "korv: timings: host start-up and module load %.1f ms, host opening %.1f ms, module requests "
                 "%.1f ms, output %.1f ms (%zu files)\n",
                 Milliseconds(startUp), Milliseconds(timings.opening), Milliseconds(timings.requests),
                 Milliseconds(Clock::now() - output), files);
  }

  // --fail-on: the offending files on stderr, each once, then exit 1.
  bool const onMissing = std::find(options.failOn.begin(), options.failOn.end(), "missing") != options.failOn.end();
  bool const onStale = std::find(options.failOn.begin(), options.failOn.end(), "stale") != options.failOn.end();
  bool const onUnresolved =
      std::find(options.failOn.begin(), options.failOn.end(), "unresolved") != options.failOn.end();
  std::size_t offending = 0;
  // Each report is walked by itself and nothing is remembered between them, so a file that two
  // drawings need is named once under each.
  for (DependencyReport const& report : reports) {
    // Starts at 1 to pass over the drawing itself, which is entry 0; its path is used below to say
    // where the file belongs.
    for (std::size_t i = 1; i < report.entries.size(); ++i) {
      ReportEntry const& entry = report.entries[i];
      // An entry marked as a repeat stands for a file already listed in this report, and counting
      // it would name the file twice.
      if (entry.repeat != ReportEntry::Repeat::kNone) continue;
      std::string why;
      // An entry gets one reason, the first that was asked for and fits: missing, then unresolved,
      // then stale. A test that was not asked for is passed over, so with only "stale" given a
      // file is never reported as missing.
      if (onMissing && IsMissing(entry)) why = "missing";
      else if (onUnresolved && IsUnresolved(entry)) why = "unresolved";
      else if (onStale && IsStale(entry)) why = "stale";
      if (why.empty()) continue;
      ++offending;
      // An entry may have no path; its display name is then the only thing to call it by.
      std::string const shown = entry.path.empty() ? Util::MakeNarrowString(entry.displayName) : paths.Show(entry.path);
      std::cerr << "korv: " << why << ": " << Printable(shown) << " (" << KindWords(entry.type) << ", in "
                << Printable(paths.Show(report.entries.front().path)) << ")\n";
    }
  }
  return offending > 0 ? kExitFailure : kExitOk;
}

// Builds the same reports as Deps and turns them into one dot text for all drawings. The library
// is again declared before the host, so that it is released after it.
int Graph(Options const& options) {
  RepositoryLibrary const library(options.checksumLibrary);
  HostRuntime host(options.host);
  bool failed = false;
  ReportTimings timings;
  std::vector<DependencyReport> const reports = Reports(host, options, failed, timings);
  if (failed) return kExitFailure;
  PathDisplay const paths(options.hostPaths, true);
  std::ostringstream dot;
  WriteGraphDot(dot, reports, paths);
  std::string const picture = options.format == "dot" ? dot.str() : RenderGraph(dot.str(), options.format);
  if (options.outputFile.empty()) {
    // Only PNG is held back from a terminal, being binary; dot and SVG are text. Piped or
    // redirected output is accepted for all three.
    if (options.format == "png" && isatty(STDOUT_FILENO) != 0) {
      throw Failure("a PNG is not written to a terminal: give -o FILE", kExitUsage);
    }
    std::cout << picture << std::flush;
    if (!std::cout) throw Failure("standard output: cannot be written");
  } else {
    WriteFileWhole(options.outputFile, picture);
  }
  return kExitOk;
}

// Serves both `korv run` and `korv shell`: with `shell` true the commands come from standard input
// through RunShell and options.script is not looked at.
int Run(Options const& options, bool shell) {
  HostRuntime host(options.host);
  PathDisplay const paths(options.hostPaths, !options.json);
  // Event lines have their event word painted when colour is on (never in
  // JSON); the text is the same either way.
  Painter const paint(!options.json && UseColor(options.color));
  // Wraps the buffer of std::cout. It is declared before the stream that uses it and before the
  // log that may write to that stream, so both are gone before it is destroyed.
  ColouredLines coloured(*std::cout.rdbuf(), paint);
  std::ostream colouredOut(&coloured);
  // Without colour the events go straight to std::cout, past the wrapper.
  std::ostream& events = paint.color() ? colouredOut : std::cout;
  std::unique_ptr<EventLog> const log = host.client().MakeEventLog(events, paths, options.json);
  // Attached before the first drawing is opened, so that events raised by the opening are logged
  // too.
  log->Attach();
  try {
    // Unlike in Tree, the first drawing that cannot be opened ends the command, and no script line
    // is run.
    for (std::string const& drawing : options.drawings) host.Open(drawing);
    if (shell) {
      RunShell(std::cin, std::cout, isatty(STDIN_FILENO) != 0);
    } else if (options.script == "-") {
      // The name takes the place that the script's path has in the call for a file.
      RunScript(std::cin, "<stdin>", std::cerr);
    } else {
      // As `korv tree` says it of drawings: missing, a folder, or unreadable
      // with the system's reason.
      std::error_code kind;
      // Checked first because on Linux a folder can be opened for reading and fails only at the
      // first read. The error_code form does not throw: when the path cannot be examined it gives
      // false, and the open below reports the cause.
      if (std::filesystem::is_directory(options.script, kind)) throw Failure(options.script + ": is a folder, not a script");
      std::ifstream file(options.script, std::ios::binary);
      if (!file) {
        // Saved at once, because access() may change errno. If the file exists, the saved reason
        // of the failed open is shown; if not, errno now holds the reason that access() failed.
        int const cause = errno;
        bool const there = access(options.script.c_str(), F_OK) == 0;
        throw Failure(options.script + ": " +
                      (there ? std::string("cannot be read: ") + std::strerror(cause) : WhyUnreachable(errno)));
      }
      RunScript(file, options.script, std::cerr);
    }
  } catch (...) {
    // Detached on the way out of an exception as well, while the host and the streams still exist,
    // and the exception then goes on to main unchanged.
    log->Detach();
    throw;
  }
  log->Detach();
  return kExitOk;
}

// An option that takes one value each time it is given, wherever it stands
// (a vector option would otherwise swallow the drawings after it).
CLI::Option* OneValueEach(CLI::Option* option) {
  // So "--drive X:=/a one.dwg" leaves one.dwg to be read as a drawing, and giving --drive twice
  // collects both values instead of keeping one or failing.
  return option->expected(1)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// A flag takes no value: "--json=false" is a usage error, not a setting.
CLI::Option* Flag(CLI::App& command, std::string const& name, bool& value, std::string const& help) {
  // TakeLast lets a flag be given more than once without an error.
  return command.add_flag(name, value, help)->disable_flag_override()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Options that every subcommand takes.
void AddHostOptions(CLI::App& command, Options& options, std::string& color) {
  // Called for each subcommand that takes these options, every time with the same `options` and
  // `color`, so the settings end up in one place whichever command is used. Both are bound by
  // reference and must outlive the parsing.
  OneValueEach(command.add_option("--drive", options.host.drives,
                                  "Add a drive or share to the drive table: X:=/folder or \\\\server\\share=/folder "
                                  "(repeatable; Z: is / unless changed; KORV_DRIVES adds more)"))
      ->check(CLI::Validator(
          [](std::string& entry) {
            // For CLI11 an empty string means the value is accepted. Only the presence of '=' is
            // checked here; whether the drive or folder can be taken is decided when HostRuntime
            // starts.
            return entry.find('=') == std::string::npos ? "\"" + entry + "\" is not ROOT=FOLDER" : std::string();
          },
          "ROOT=FOLDER"))
      ->type_name("ROOT=FOLDER")
      ->group("Host");
  OneValueEach(command.add_option("--module-path", options.host.modulePath,
                                  "Folder to load modules from (repeatable; default: KORV_MODULE_PATH, else korv's "
                                  "module folder)"))
      ->type_name("DIR")
      ->group("Host");
  OneValueEach(command.add_option("--xref-path", options.host.xrefPath,
                                  "Folder searched for attached drawings not found beside their parent "
                                  "(repeatable; default: KORV_XREF_PATH)"))
      ->type_name("DIR")
      ->group("Host");
  Flag(command, "--host-paths", options.hostPaths, "Show paths as the module sees them (host paths)")->group("Output");
  Flag(command, "--json", options.json, "Write JSON for programs")->group("Output");
  // Kept as text while parsing and limited to the three words; main turns it into a ColorMode
  // afterwards.
  command.add_option("--color", color, "Colour: auto (on a terminal, not with NO_COLOR), always, never; --color alone is always")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->expected(1)
      ->type_name("WHEN")
      ->group("Output");
  Flag(command, "-v,--verbose", options.verbose, "Say more (korv tree: the places searched for a drawing not found)")
      ->group("Output");
}

}  // namespace

// Declares the commands, adjusts the words of the command line, parses them and runs the one
// command chosen. Exceptions from the commands end here and become a message on stderr and an exit
// status.
int main(int argc, char** argv) {
  // Keeps the C++ streams in step with C stdio, which matters because the timings are written with
  // fprintf to stderr beside text sent to std::cerr.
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
  // Captures usageOf by reference because the command's name is filled in only just before
  // parsing; a copy would always say "korv".
  app.failure_message([&usageOf](CLI::App const*, CLI::Error const& error) {
    std::string what = error.what();
    // "json was given a disallowed flag override": say it plainly.
    if (std::size_t const at = what.find(" was given a disallowed flag override"); at != std::string::npos) {
      what = "--" + what.substr(0, at) + " takes no value";
    }
    return "korv: " + Printable(what) + "\nRun '" + usageOf + " --help' for usage.\n";
  });

  std::string color = "auto";

  // The app owns the subcommands; these pointers stay good while it lives and are asked after
  // parsing which command was given.
  CLI::App* const tree = app.add_subcommand("tree", "Show the tree of each drawing's attached drawings");
  tree->add_option("drawing", options.drawings, "Drawing files (native paths)")->required()->type_name("DRAWING");
  Flag(*tree, "--timings", options.timings, "Report on stderr the time spent opening and in the module")
      ->group("Output");
  AddHostOptions(*tree, options, color);

  CLI::App* const run = app.add_subcommand("run", "Run host commands from a script, printing the module's events");
  // Positionals are filled in the order they are declared: "korv run s.txt a.dwg b.dwg" takes
  // s.txt as the script and the other two as drawings. Declaring the drawings first would change
  // that.
  run->add_option("script", options.script, "Script file, one command per line; - for standard input")
      ->required()
      ->type_name("SCRIPT");
  run->add_option("drawing", options.drawings, "Drawings to open first")->type_name("DRAWING");
  run->footer("Script commands: see docs/korv.md (\"Script commands\") and docs/host.md.");
  AddHostOptions(*run, options, color);

  CLI::App* const shell = app.add_subcommand("shell", "Type host commands, printing the module's events");
  // Not required, unlike for tree, deps and graph: a shell can start with no drawing open.
  shell->add_option("drawing", options.drawings, "Drawings to open first")->type_name("DRAWING");
  shell->footer("Script commands: see docs/korv.md (\"Script commands\") and docs/host.md.");
  AddHostOptions(*shell, options, color);

  CLI::App* const deps = app.add_subcommand("deps", "Show every file each drawing depends on, of every kind");
  deps->add_option("drawing", options.drawings, "Drawing files (native paths)")->required()->type_name("DRAWING");
  // The pointers to these two options are kept for the exclusions declared further down.
  CLI::Option* const flatOption = Flag(*deps, "--flat", options.flat, "One line per file, no tree")->group("Output");
  CLI::Option* const csvOption = Flag(*deps, "--csv", options.csv, "Write CSV for spreadsheets")->group("Output");
  OneValueEach(deps->add_option("--fail-on", options.failOn,
                                "Exit 1, naming the files on stderr, when a file is missing, stale or unresolved "
                                "(repeatable)"))
      ->check(CLI::IsMember({"missing", "stale", "unresolved"}))
      ->type_name("WHAT");
  deps->add_option("--checksum-lib", options.checksumLibrary,
                   "The repository client library to load for checksums (default: the installed one, if any)")
      ->type_name("PATH");
  Flag(*deps, "--timings", options.timings, "Report on stderr the time spent opening, in the requests and writing")
      ->group("Output");
  deps->add_option("--repository", options.repository,
                   "A folder that plays the repository (docs/repository-folder.md): each file's most recent copy")
      ->type_name("DIR");
  AddHostOptions(*deps, options, color);
  // Must come after AddHostOptions, which adds --json to this command: an option excluded by name
  // has to exist already. Together the three calls allow at most one of --flat, --csv and --json.
  flatOption->excludes(csvOption);
  flatOption->excludes("--json");
  csvOption->excludes("--json");

  CLI::App* const graph = app.add_subcommand("graph", "Draw the reference graph of each drawing (Graphviz)");
  graph->add_option("drawing", options.drawings, "Drawing files (native paths)")->required()->type_name("DRAWING");
  graph->add_option("--format", options.format, "dot (text), svg or png; svg and png need Graphviz's dot")
      ->check(CLI::IsMember({"dot", "svg", "png"}))
      ->type_name("FORMAT");
  graph->add_option("-o,--output", options.outputFile, "Write to FILE, whole or not at all (default: stdout)")
      ->type_name("FILE");
  graph->add_option("--checksum-lib", options.checksumLibrary, "As for korv deps")->type_name("PATH");
  graph->add_option("--repository", options.repository, "As for korv deps")->type_name("DIR");
  AddHostOptions(*graph, options, color);

  ProfileCommand const profile(app);
  PreviewCommand const preview(app);
  // The pack command gets the host options through a callback instead of a later call. The lambda
  // refers to `options` and `color`, which live until main returns.
  PackCommand const pack(app, [&](CLI::App& command) { AddHostOptions(command, options, color); });
  RepathCommand const repath(app);
  AddHostOptions(repath.command(), options, color);
  WatchCommand const watch(app);
  AddHostOptions(watch.command(), options, color);

  // As git has them: "korv -v" is the version, "korv help [COMMAND]" the
  // help; "--color" alone means always (its value only with '=').
  std::vector<std::string> words(argv, argv + argc);
  // Only as the first word: after a command, -v is that command's own --verbose.
  if (words.size() >= 2 && words[1] == "-v") words[1] = "--version";
  // "korv help deps" becomes "korv deps --help" and "korv help" becomes "korv --help". Three words
  // are the most this can give, so "korv help deps tree", which makes four, is refused.
  if (words.size() >= 2 && words[1] == "help") {
    words.erase(words.begin() + 1);
    words.push_back("--help");
    if (words.size() > 3) {
      std::cerr << "korv: help takes one command at most\nRun 'korv --help' for usage.\n";
      return kExitUsage;
    }
  }
  // The option expects one value, so in "korv tree --color a.dwg" the drawing would be taken as
  // the colour. Once rewritten, the word carries its own value and a.dwg stays a drawing.
  for (std::string& word : words) {
    if (word == "--color") word = "--color=always";
  }
  // A first word that is neither an option nor a command is a mistyped
  // command; say so rather than that a command is missing.
  if (words.size() == 1) {
    std::cerr << "korv: a command is required (tree, deps, graph, run, shell, profile, preview, pack, repath, watch)\nRun 'korv --help' for usage.\n";
    return kExitUsage;
  }
  // An empty first word is handled as well: index 0 of an empty string reads as the null
  // character, so it is reported as an unknown command.
  if (words[1][0] != '-') {
    std::string const& word = words[1];
    // This list and the two in the messages are written by hand. A new subcommand has to be added
    // here too, or it is refused before CLI11 sees it.
    if (word != "tree" && word != "deps" && word != "graph" && word != "run" && word != "shell" && word != "profile" &&
        word != "preview" && word != "pack" && word != "repath" && word != "watch") {
      std::cerr << "korv: unknown command \"" << Printable(word)
                << "\" (commands: tree, deps, graph, run, shell, profile, preview, pack, repath, watch)\n"
                << "Run 'korv --help' for usage.\n";
      return kExitUsage;
    }
    // From here a usage error points to the help of this command; when the first word is an option
    // it keeps pointing to korv's own.
    usageOf = "korv " + word;
  }
  // The pointers lead into the strings of `words`, so that vector must not be changed from here
  // until parsing is done.
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  try {
    app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (CLI::ParseError const& error) {
    // --help and --version also arrive as a ParseError, with code 0 after their text is printed.
    // The library's various error codes are all folded into the one usage status.
    int const code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }
  // Done only after parsing, when `color` has its final value. The check on the option leaves
  // "auto" as the one word for the last case.
  options.color = color == "always" ? ColorMode::kAlways : color == "never" ? ColorMode::kNever : ColorMode::kAuto;

  try {
    if (tree->parsed()) return Tree(options);
    if (deps->parsed()) return Deps(options);
    if (graph->parsed()) return Graph(options);
    if (run->parsed()) return Run(options, false);
    if (profile.Parsed()) return profile.Run();
    if (preview.Parsed()) return preview.Run();
    if (pack.Parsed()) return pack.Run(options.host, options.hostPaths, options.json);
    if (repath.Parsed()) return repath.Run(options.host, options.json);
    if (watch.Parsed()) return watch.Run(options.host, options.json, options.hostPaths, options.color);
    // Exactly one subcommand is required, so when none of the others was parsed it is the shell.
    return Run(options, true);
  } catch (Failure const& failure) {
    // Output already produced, such as events printed before the failure, is pushed out first so
    // that it appears ahead of the message.
    std::cout.flush();
    std::cerr << "korv: " << Printable(failure.what()) << '\n';
    // A Failure brings its own exit status, which lets a command end with the usage status after
    // parsing has succeeded; any other exception gives 1.
    return failure.exitCode();
  } catch (std::exception const& error) {
    std::cout.flush();
    std::cerr << "korv: " << Printable(error.what()) << '\n';
    return kExitFailure;
  }
}
