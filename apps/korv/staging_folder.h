#pragma once

// A folder made beside a target for building it whole before it takes the
// target's place: hidden (".NAME.pack-PID"), removed with everything in it
// when the owner goes unless it was moved into place; what a killed run
// left beside the same target is removed once its process is gone. So a
// failed or interrupted korv pack leaves no half-made bundle under the
// target's name.
// Not copyable.

#include <filesystem>

namespace Korv::Cli {

class StagingFolder {
 public:
  // Makes the folder beside `target`. Throws Failure naming it and the cause.
  explicit StagingFolder(std::filesystem::path const& target);
  StagingFolder(StagingFolder const&) = delete;
  StagingFolder& operator=(StagingFolder const&) = delete;
  ~StagingFolder();

  std::filesystem::path const& path() const noexcept { return path_; }

  // Puts the folder in the target's place (renamed; an existing target is
  // first moved aside and removed only once the new one is in place). The
  // folder is then the target's and is no longer removed. Throws Failure.
  void MoveInto(std::filesystem::path const& target);

 private:
  std::filesystem::path path_;
  bool moved_ = false;
};

}  // namespace Korv::Cli
