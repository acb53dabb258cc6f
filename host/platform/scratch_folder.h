#pragma once

// Test support: a fresh native folder for one test, removed with everything
// in it when the test ends, and guards that put back process state a test
// changes (the drive table, the current folder, an environment setting).
// Header-only, so that it stays out of the host library.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/platform/path_mapping.h"

namespace Korv::Platform::Testing {

// A file's bytes, whole; empty when it cannot be read.
inline std::string ReadFileBytes(std::string const& native) {
  std::ifstream in(native, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a scratch folder");
    }
    native_ = pattern;
  }
  ScratchFolder(ScratchFolder const&) = delete;
  ScratchFolder& operator=(ScratchFolder const&) = delete;
  ~ScratchFolder() {
    // Folders a test made unreadable must be opened up before removal.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(
             native_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        chmod(it->path().c_str(), 0700);
      }
    }
    chmod(native_.c_str(), 0700);
    std::filesystem::remove_all(native_, ignored);
  }

  std::string const& Native() const noexcept { return native_; }
  std::string Native(std::string const& relative) const { return native_ + "/" + relative; }
  // The host path of the folder, or of something in it (under Z: = "/").
  std::wstring Host(std::wstring const& relative = {}) const {
    const std::wstring folder = ToHostPath(native_).value();
    return relative.empty() ? folder : folder + L"\\" + relative;
  }

  // Writes a file (and the folders it needs); gives its native path.
  std::string Write(std::string const& relative, std::string const& content = "x") const {
    const std::filesystem::path path = Native(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string MakeFolder(std::string const& relative) const {
    std::filesystem::create_directories(Native(relative));
    return Native(relative);
  }
  void Link(std::string const& target, std::string const& relative) const {
    std::filesystem::create_symlink(target, Native(relative));
  }

 private:
  std::string native_;
};

// Puts the process's drive table back as it was.
class DriveTableGuard {
 public:
  DriveTableGuard() : saved_(Drives()) {}
  DriveTableGuard(DriveTableGuard const&) = delete;
  DriveTableGuard& operator=(DriveTableGuard const&) = delete;
  ~DriveTableGuard() { Drives() = saved_; }

 private:
  DriveTable saved_;
};

// Changes the current folder, and back.
class CurrentFolderGuard {
 public:
  explicit CurrentFolderGuard(std::string const& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  CurrentFolderGuard(CurrentFolderGuard const&) = delete;
  CurrentFolderGuard& operator=(CurrentFolderGuard const&) = delete;
  ~CurrentFolderGuard() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }

 private:
  std::filesystem::path saved_;
};

// Sets (or, with nothing, removes) an environment variable, and back.
class EnvironmentGuard {
 public:
  EnvironmentGuard(std::string name, std::optional<std::string> const& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      saved_ = old;
    }
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  EnvironmentGuard(EnvironmentGuard const&) = delete;
  EnvironmentGuard& operator=(EnvironmentGuard const&) = delete;
  ~EnvironmentGuard() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Permission checks mean nothing to root, which may read and write anything.
inline bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace Korv::Platform::Testing
