#pragma once

// korv watch: keeps drawings open and prints, one line each, what changes
// on disk among the files they depend on, until SIGINT or SIGTERM.
//
//   korv watch [--reload] DRAWING...
//
// The files are the module's answer to the add-in's requests
// (apps/korv/client/dependency_watch.h says which lines come and when);
// their folders are watched with inotify, and a folder that does not exist
// (or went) is waited for on the nearest folder above it that does. Ends
// with exit status 0 on SIGINT or SIGTERM, every drawing closed; 1 when a
// drawing cannot be opened or an object is left open.

#include <string>
#include <vector>

#include "apps/korv/host_runtime.h"
#include "apps/korv/terminal.h"

namespace CLI {
class App;
}

namespace Korv::Cli {

class WatchCommand {
 public:
  explicit WatchCommand(CLI::App& app);
  WatchCommand(WatchCommand const&) = delete;
  WatchCommand& operator=(WatchCommand const&) = delete;

  // The subcommand, for the options every command takes.
  CLI::App& command() const noexcept { return *watch_; }
  bool Parsed() const;
  // The exit status; throws Failure with the file and the cause.
  int Run(HostOptions const& host, bool json, bool hostPaths, ColorMode color) const;

 private:
  int Watch(HostOptions const& host, bool json, bool hostPaths, ColorMode color) const;

  CLI::App* watch_;
  std::vector<std::string> drawings_;
  bool reload_ = false;
};

}  // namespace Korv::Cli
