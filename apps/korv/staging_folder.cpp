#include "apps/korv/staging_folder.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "apps/korv/failure.h"

namespace Korv::Cli {

namespace {

namespace fs = std::filesystem;

fs::path Beside(fs::path const& target, char const* what) {
  return target.parent_path() / ("." + target.filename().string() + what + std::to_string(::getpid()));
}

}  // namespace

StagingFolder::StagingFolder(fs::path const& target) : path_(Beside(target, ".pack-")) {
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
