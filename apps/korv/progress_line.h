#pragma once

// A progress line on standard error while drawings are being opened: how
// many of those given are open, how many files were found so far, which
// drawing is being read and the time taken. Shown only once opening has
// taken more than a second, only when standard error is a terminal, and
// rewritten in place; cleared when done. A second thread writes it; the
// counts it reads are set by the opening thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace Korv::Cli {

class ProgressLine {
 public:
  // `wanted` false (e.g. with --json): never shown. Otherwise shown when
  // standard error is a terminal.
  ProgressLine(bool wanted, std::size_t drawings);
  ProgressLine(ProgressLine const&) = delete;
  ProgressLine& operator=(ProgressLine const&) = delete;
  ~ProgressLine();

  // About to open `drawing` (as the user gave it).
  void Opening(std::string const& drawing);
  // A drawing given is open and its report has `files` files.
  void Opened(std::size_t files);
  // Stops and clears the line (the destructor does it too).
  void Finish();

 private:
  void Run();
  std::string Text() const;

  std::size_t drawings_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::size_t> opened_{0};
  std::atomic<std::size_t> files_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string current_;
  bool stop_ = false;
  bool shown_ = false;
  std::thread thread_;
};

}  // namespace Korv::Cli
