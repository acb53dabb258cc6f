#include "apps/korv/staging_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <system_error>

#include "apps/korv/failure.h"

namespace Korv::Cli {

namespace {

namespace fs = std::filesystem;

fs::path Beside(fs::path const& target, char const* what) {
  return target.parent_path() / ("." + target.filename().string() + what + std::to_string(::getpid()));
}

// What a korv pack that was killed left beside the target (its staging
// folder, its archive's temporary file): removed once its process is gone.
void RemoveLeftOvers(fs::path const& target) {
  std::error_code error;
  std::string const lead = "." + target.filename().string() + ".";
  for (fs::directory_entry const& entry : fs::directory_iterator(target.parent_path(), error)) {
    std::string const name = entry.path().filename().string();
    if (name.rfind(lead, 0) != 0) continue;
    std::string const rest = name.substr(lead.size());
    std::size_t const dash = rest.find('-');
    if (dash == std::string::npos) continue;
    std::string const what = rest.substr(0, dash);
    // An older bundle moved aside (".old-") is never removed here: a run
    // killed between the two renames leaves it as the only copy.
    if (what != "pack" && what != "tmp") continue;
    std::string const number = rest.substr(dash + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
    pid_t const process = static_cast<pid_t>(std::stol(number));
    if (process == ::getpid() || ::kill(process, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

StagingFolder::StagingFolder(fs::path const& target) : path_(Beside(target, ".pack-")) {
  RemoveLeftOvers(target);
  std::error_code error;
  fs::remove_all(path_, error);
  if (!fs::create_directory(path_, error)) {
    throw Failure(path_.string() + ": cannot be made: " + (error ? error.message() : "it exists"));
  }
}

StagingFolder::~StagingFolder() {
  if (moved_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void StagingFolder::MoveInto(fs::path const& target) {
  std::error_code error;
  fs::path aside;
  if (fs::exists(fs::symlink_status(target, error))) {
    aside = Beside(target, ".old-");
    fs::remove_all(aside, error);
    fs::rename(target, aside, error);
    if (error) throw Failure(target.string() + ": cannot be replaced: " + error.message());
  }
  fs::rename(path_, target, error);
  if (error) {
    std::error_code ignored;
    if (!aside.empty()) fs::rename(aside, target, ignored);
    throw Failure(target.string() + ": cannot be written: " + error.message());
  }
  moved_ = true;
  if (!aside.empty()) fs::remove_all(aside, error);
}

}  // namespace Korv::Cli
