#pragma once

// korv repath: rewrites the saved paths of drawings' references that start
// with one folder so that they start with another, and saves the drawings.
//
//   korv repath DRAWING... --from OLD --to NEW [--relative] [--dry-run]
//
// Each drawing is opened in the host and the client's host command REPATH
// (apps/korv/client/repath_references.h) runs in it: one command, one undo
// step, each reference reloaded from its new place. Only the drawings' own
// references are changed (a nested reference's path is saved in the drawing
// that attaches it: name that drawing too). One line per reference, old →
// new. Nothing is saved unless every drawing to change can be saved (not
// read-only, not open in another host, its folder writable) and every
// change was taken; each drawing is then saved as the host saves (a new
// file renamed over the old). With --dry-run the same lines, nothing saved.
// OLD that matches nothing is no failure: "nothing to repath", exit 0.

#include <string>
#include <vector>

#include "apps/korv/host_runtime.h"

namespace CLI {
class App;
}

namespace Korv::Cli {

class RepathCommand {
 public:
  explicit RepathCommand(CLI::App& app);
  RepathCommand(RepathCommand const&) = delete;
  RepathCommand& operator=(RepathCommand const&) = delete;

  // The subcommand, for the options every command takes.
  CLI::App& command() const noexcept { return *repath_; }
  bool Parsed() const;
  // The exit status; throws Failure with the file and the cause. `json`:
  // the changes as JSON for programs.
  int Run(HostOptions const& host, bool json) const;

 private:
  CLI::App* repath_;
  std::vector<std::string> drawings_;
  std::string from_;
  std::string to_;
  bool relative_ = false;
  bool dryRun_ = false;
};

}  // namespace Korv::Cli
