#pragma once

// korv profile: reads and writes the host's per-user settings, the keys and
// named string values below the current user profile in the per-user key
// store (docs/profile-settings.md).
//
//   korv profile get KEY NAME          print one value
//   korv profile set KEY NAME VALUE    write one value (making the profile
//                                      "Default" current when there is none)
//   korv profile list [KEY]            every key and value below KEY
//
// KEY is a key path below the current profile ("Coffra\Paths"); "" is the
// profile's own key. --store FILE uses another store than the user's.

#include <string>

namespace CLI {
class App;
}

namespace Korv::Cli {

class ProfileCommand {
 public:
  // Adds "profile" and its subcommands to `app`.
  explicit ProfileCommand(CLI::App& app);
  ProfileCommand(ProfileCommand const&) = delete;
  ProfileCommand& operator=(ProfileCommand const&) = delete;

  bool Parsed() const;
  // Runs the parsed subcommand: the exit status. Throws Failure, with the
  // store's file and the cause, when the store cannot be read or written.
  int Run() const;

 private:
  CLI::App* profile_;
  CLI::App* get_;
  CLI::App* set_;
  CLI::App* list_;
  std::string store_;
  std::string key_;
  std::string name_;
  std::string value_;
  bool json_ = false;
};

}  // namespace Korv::Cli
