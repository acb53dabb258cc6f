/*
 * Keeps a progress line on a terminal from a second thread while the caller reports drawings
 * through Opening and Opened. The mutex guards the current name and the stop flag, and the two
 * counts are atomic. Finish ends the thread, then clears the line.
 */
#include "apps/korv/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "apps/korv/terminal.h"

namespace Korv::Cli {

namespace {

constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(bool wanted, std::size_t drawings) : drawings_(drawings) {
  if (wanted && isatty(STDERR_FILENO) != 0) thread_ = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Opening(std::string const& drawing) {
  std::lock_guard<std::mutex> const lock(mutex_);
  current_ = drawing;
}

void ProgressLine::Opened(std::size_t files) {
  files_ += files;
  ++opened_;
}

void ProgressLine::Finish() {
  // True when no thread was started or an earlier call joined it, so Finish can be called again.
  if (!thread_.joinable()) return;
  {
    // The lock is released before the join, because Run needs the mutex to wake and see stop_.
    std::lock_guard<std::mutex> const lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (shown_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

// Reads current_, so the caller must hold the mutex, as Run does.
std::string ProgressLine::Text() const {
  double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char text[160];
  std::snprintf(text, sizeof text, "korv: %zu of %zu drawings open, %zu files found, %.1f s", opened_.load(),
                drawings_, files_.load(), seconds);
  return std::string(text) + (current_.empty() ? "" : "; reading " + Printable(current_));
}

void ProgressLine::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_until(lock, start_ + kQuietFor, [this] { return stop_; })) return;
  while (!stop_) {
    std::string line = Text();
    // One terminal line: a long path is cut at the end.
    if (line.size() > 200) line.resize(200);
    std::fputs(("\r\033[K" + line).c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
    // Waiting releases the mutex, which lets Opening and Finish in between two writes.
    wake_.wait_for(lock, kEvery, [this] { return stop_; });
  }
}

}  // namespace Korv::Cli
