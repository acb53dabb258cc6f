#include "apps/korv/watch_command.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include <CLI/CLI.hpp>

#include "apps/korv/coloured_lines.h"
#include "apps/korv/failure.h"
#include "apps/korv/folder_watch.h"
#include "apps/korv/module_client.h"
#include "apps/korv/path_display.h"
#include "apps/korv/stop_signals.h"
#include "host/app/session.h"
#include "host/db/open_object_ledger.h"
#include "host/models/pellano_model_def.h"
#include "host/util/strings.h"

namespace Korv::Cli {

namespace {

using Clock = std::chrono::steady_clock;

// Writing a file is many events (each write, the close); a save through a
// temporary file is several more. They are taken together until the
// folders have been quiet this long (and for no longer than kLongest), so
// that a file is looked at once it is written, not half-way.
constexpr int kQuietMilliseconds = 60;
constexpr auto kLongest = std::chrono::seconds(1);

void CheckNothingOpen(char const* when) {
  if (Korv::Db::OpenObjectLedger::OpenCount() != 0) {
    throw Failure(std::string("objects left open ") + when + ": " +
                  Util::MakeNarrowString(Korv::Db::OpenObjectLedger::Describe()));
  }
}

// The folders watched, kept in step with the files: each folder of a file
// is watched while it exists; one that does not is waited for on the
// nearest folder above it that exists.
class FolderSet {
 public:
  explicit FolderSet(FolderWatch& watch) : watch_(watch) {}

  // Brings the watches in line with `wanted`; returns the wanted folders
  // watched from now on that were not before (what happened in them
  // before is not known).
  std::vector<std::string> Sync(std::vector<std::string> const& wanted) {
    std::set<std::string> keep;
    std::vector<std::string> added;
    wanted_ = std::set<std::string>(wanted.begin(), wanted.end());
    for (std::string const& folder : wanted) {
      bool const before = watch_.Watches(folder);
      std::string error;
      if (watch_.Add(folder, error)) {
        keep.insert(folder);
        if (!before) added.push_back(folder);
        continue;
      }
      // A folder that is there and still cannot be watched (the system's
      // limit of watches, no permission) is said once; changes of its files
      // go unheard.
      std::error_code kind;
      if (std::filesystem::is_directory(folder, kind) && warned_.insert(folder).second) {
        std::cerr << "korv: " << Printable(folder) << ": cannot be watched: " << error << '\n' << std::flush;
      }
      // Waited for: the nearest folder above that can be watched.
      for (std::filesystem::path above = std::filesystem::path(folder).parent_path(); !above.empty();
           above = above.parent_path()) {
        if (watch_.Add(above.string(), error)) {
          keep.insert(above.string());
          break;
        }
        if (above == above.root_path()) break;
      }
    }
    for (std::string const& folder : watch_.Folders()) {
      if (keep.count(folder) == 0) watch_.Remove(folder);
    }
    return added;
  }

  bool Wanted(std::string const& folder) const { return wanted_.count(folder) != 0; }
  std::size_t Watching() const {
    std::size_t count = 0;
    for (std::string const& folder : wanted_) count += watch_.Watches(folder) ? 1 : 0;
    return count;
  }

 private:
  FolderWatch& watch_;
  std::set<std::string> wanted_;
  std::set<std::string> warned_;
};

std::string Join(std::string const& folder, std::string const& name) {
  return (std::filesystem::path(folder) / name).string();
}

// What a batch of folder events says, for the watch.
DependencyWatch::Changes ChangesOf(std::vector<FolderWatch::Event> const& events, bool overflowed,
                                   FolderSet const& folders, std::vector<std::string> const& all) {
  DependencyWatch::Changes changes;
  std::set<std::string> touched;
  std::map<std::uint32_t, std::string> movedFrom;
  for (FolderWatch::Event const& event : events) {
    touched.insert(event.folder);
    if (event.name.empty() && event.Gone()) {
      if (folders.Wanted(event.folder)) changes.foldersGone.push_back(event.folder);
    } else if (event.MovedFrom()) {
      movedFrom[event.cookie] = Join(event.folder, event.name);
    } else if (event.MovedTo()) {
      if (auto const from = movedFrom.find(event.cookie); from != movedFrom.end()) {
        changes.renames.emplace_back(from->second, Join(event.folder, event.name));
      }
    }
  }
  // Events were lost: any folder may have changed.
  if (overflowed) touched.insert(all.begin(), all.end());
  changes.folders.assign(touched.begin(), touched.end());
  return changes;
}

}  // namespace

WatchCommand::WatchCommand(CLI::App& app) {
  watch_ = app.add_subcommand("watch", "Keep drawings open and print what changes on disk among their files");
  watch_->add_option("drawing", drawings_, "Drawing files (native paths)")->required()->type_name("DRAWING");
  watch_->add_flag("--reload", reload_, "Reload the references whose files changed, printing the module's events")
      ->disable_flag_override();
  watch_->footer(
      "Keeps the drawings open and prints one line per change of a file they depend on, as the module's\n"
      "events are printed (korv run), --json one object per line:\n"
      "  watch.FileModified [RECORD]           written (its time changed), or replaced\n"
      "  watch.FileCreated [RECORD]            made where it was missing\n"
      "  watch.FileDeleted [RECORD]            gone\n"
      "  watch.FileRenamed [RECORD] NEW-PATH   renamed within the folders watched\n"
      "  watch.FolderGone FOLDER               a folder of the files went; the watch goes on\n"
      "A record is TYPE NAME PATH STATUS, as the module answers after the change. With --reload the\n"
      "files modified or made are reloaded and the module's events for it follow.\n"
      "SIGINT (Ctrl-C) or SIGTERM ends it with exit status 0. See docs/korv.md (\"korv watch\").");
}

bool WatchCommand::Parsed() const { return watch_->parsed(); }

int WatchCommand::Run(HostOptions const& hostOptions, bool json, bool hostPaths, ColorMode color) const {
  // An object still open when its drawing closed is no longer counted as
  // open: it shows among those destroyed open.
  std::size_t const abandoned = Korv::Db::OpenObjectLedger::AbandonedCount();
  int const status = Watch(hostOptions, json, hostPaths, color);
  if (Korv::Db::OpenObjectLedger::AbandonedCount() != abandoned) {
    throw Failure("objects closed with their drawings while still open: " +
                  Util::MakeNarrowString(Korv::Db::OpenObjectLedger::DescribeAbandoned()));
  }
  return status;
}

int WatchCommand::Watch(HostOptions const& hostOptions, bool json, bool hostPaths, ColorMode color) const {
  // First, so that a signal during start-up waits for the loop, and so that
  // the signals are given back only after the host has gone.
  StopSignals stop;
  HostRuntime host(hostOptions);
  // Models are watched only when their classes are there (as korv deps).
  Korv::Models::DemandLoadModelClasses();
  std::vector<KrApDocument*> documents;
  std::vector<std::string> failures;
  for (std::string const& drawing : drawings_) {
    try {
      documents.push_back(&host.Open(drawing));
    } catch (Failure const& failure) {
      failures.push_back(failure.what());
    }
  }
  for (std::string const& failure : failures) std::cerr << "korv: " << Printable(failure) << '\n';
  if (!failures.empty()) return kExitFailure;
  CheckNothingOpen("after opening the drawings");

  PathDisplay const paths(hostPaths, !json);
  Painter const paint(!json && UseColor(color));
  ColouredLines coloured(*std::cout.rdbuf(), paint);
  std::ostream colouredOut(&coloured);
  std::ostream& out = paint.color() ? colouredOut : std::cout;

  FolderWatch watch;
  FolderSet folders(watch);
  std::unique_ptr<DependencyWatch> const files =
      host.client().MakeDependencyWatch(documents, out, paths, json, reload_);
  CheckNothingOpen("after asking the module");

  pollfd waits[2] = {{stop.fd(), POLLIN, 0}, {watch.fd(), POLLIN, 0}};
  bool stopping = false;
  // What the folders say until they have been quiet for a while; false
  // when a stop signal came meanwhile.
  auto gather = [&](std::vector<FolderWatch::Event>& events, bool& overflowed) {
    Clock::time_point const first = Clock::now();
    for (;;) {
      bool lost = false;
      std::vector<FolderWatch::Event> more = watch.Read(lost);
      overflowed = overflowed || lost;
      events.insert(events.end(), more.begin(), more.end());
      if (Clock::now() - first > kLongest) return true;
      if (::poll(waits, 2, kQuietMilliseconds) <= 0) {
        // Quiet: one read more still finds the folders that went meanwhile
        // without a word of their own (a folder holding a file kept open),
        // so that they are gone before their files are looked at.
        std::vector<FolderWatch::Event> last = watch.Read(lost);
        overflowed = overflowed || lost;
        events.insert(events.end(), last.begin(), last.end());
        return true;
      }
      if ((waits[0].revents & POLLIN) != 0 && stop.Take() != 0) return false;
    }
  };
  // One look at the files, and what follows from it: the host runs what
  // was sent to it (this loop is the host's idle time: a reload runs now),
  // and folders that came to be watched are looked at in turn, since what
  // happened in them before was not heard (a reload may bring files in new
  // folders, a folder waited for may have come).
  auto look = [&](std::vector<FolderWatch::Event> const& heard, bool overflowed) {
    std::vector<FolderWatch::Event> events = heard;
    std::vector<std::string> added;
    for (int round = 0; round < 8; ++round) {
      DependencyWatch::Changes changes = ChangesOf(events, overflowed, folders, files->Folders());
      changes.folders.insert(changes.folders.end(), added.begin(), added.end());
      files->Look(changes);
      CheckNothingOpen("after looking at the files");
      if (host.session().RunIdle() > 0) {
        files->Refresh();
        CheckNothingOpen("after the host's commands");
      }
      added = folders.Sync(files->Folders());
      if (added.empty()) return;
      // Writes going on in a folder just watched are let finish first.
      events.clear();
      overflowed = false;
      if (!gather(events, overflowed)) {
        stopping = true;
        return;
      }
    }
  };
  // What changed between the module's answer and the watches is looked at
  // too.
  look({}, false);
  std::cerr << "korv: watching " << files->FilesWatched() << " files in " << folders.Watching() << " folders"
            << " (Ctrl-C ends)\n"
            << std::flush;

  while (!stopping) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw Failure(std::string("cannot wait for changes: ") + std::strerror(errno));
    }
    if ((waits[0].revents & POLLIN) != 0 && stop.Take() != 0) break;
    if ((waits[1].revents & POLLIN) == 0) continue;
    std::vector<FolderWatch::Event> events;
    bool overflowed = false;
    if (!gather(events, overflowed)) break;
    look(events, overflowed);
  }
  CheckNothingOpen("at the end of the watch");
  if (!std::cout) throw Failure("standard output: cannot be written");
  return kExitOk;
}

}  // namespace Korv::Cli
