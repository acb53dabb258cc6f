#pragma once

// A fresh folder per test for a hostile project, korv run in it, and the
// bounds every run must keep: it ends by itself (no hang, no crash, no
// stack overflow) within a time and a peak memory, which it prints so that
// the figures can be read off a test log ("[bounds] ...").

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/korv/korv_child.h"

namespace Korv::Testing {

struct Bounds {
  double seconds;
  long megabytes;
};

class HostileProject : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(KORV_HOSTILE_WORK);
    ::testing::TestInfo const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string pattern = std::string(KORV_HOSTILE_WORK) + "/" + test->name() + ".XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Readable by the unprivileged user some tests run korv as.
    ::chmod(folder_.c_str(), 0755);
  }

  void TearDown() override {
    if (HasFailure()) return;  // kept to look at
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path const& Folder() const { return folder_; }

  // Runs korv in the project folder (or `in`, below it) and checks that the
  // run kept `bounds`.
  KorvRun Korv(std::vector<std::string> const& args, Bounds bounds, KorvRunOptions options = {}) {
    std::string const shown = Shown(args);
    if (options.folder.empty()) options.folder = folder_;
    options.limit = std::chrono::seconds(static_cast<long>(bounds.seconds * 4) + 30);
    KorvRun run = RunKorv(KORV_PROGRAM, args, options);
    std::cout << "[bounds] " << shown << ": " << run.seconds << " s, " << run.peakMegabytes << " MB peak\n";
    EXPECT_FALSE(run.timedOut) << shown << ": still running after " << run.seconds << " s, killed";
    EXPECT_EQ(run.signal, 0) << shown << ": ended by signal " << run.signal << "\n" << run.err.substr(0, 4000);
    EXPECT_LE(run.seconds, bounds.seconds) << shown;
    EXPECT_LE(run.peakMegabytes, bounds.megabytes) << shown;
    // A sanitizer report is a fault even when korv exits as expected.
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << shown << "\n" << run.err.substr(0, 4000);
    return run;
  }

  // Writes a script into the project folder; its name.
  std::string Script(std::string const& name, std::vector<std::string> const& lines) const {
    std::ofstream out(folder_ / name);
    for (std::string const& line : lines) out << line << "\n";
    return name;
  }

 private:
  static std::string Shown(std::vector<std::string> const& args) {
    std::string shown = "korv";
    for (std::string const& arg : args) shown += " " + (arg.size() > 60 ? arg.substr(0, 57) + "..." : arg);
    return shown;
  }

  std::filesystem::path folder_;
};

inline std::size_t Count(std::string const& text, std::string const& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The first line of `text` holding `what`, or nothing.
inline std::string LineWith(std::string const& text, std::string const& what) {
  std::size_t const at = text.find(what);
  if (at == std::string::npos) return {};
  std::size_t const start = text.rfind('\n', at);
  std::size_t const end = text.find('\n', at);
  return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
}

inline bool Has(std::string const& text, std::string const& what) { return text.find(what) != std::string::npos; }

}  // namespace Korv::Testing
