#pragma once

// Colour for korv's event lines on a terminal: a stream buffer that passes
// text through to another, painting the first word of each line (the event,
// "monitor.DependenciesCreated") so that a long run of events reads at a
// glance. Used by `korv run` and `korv shell` when colour is on; the text
// itself is unchanged, so what tests and programs read is the same.

#include <streambuf>
#include <string>

#include "apps/korv/terminal.h"

namespace Korv::Cli {

class ColouredLines : public std::streambuf {
 public:
  ColouredLines(std::streambuf& target, Painter const& paint) : target_(target), paint_(paint) {}
  ColouredLines(ColouredLines const&) = delete;
  ColouredLines& operator=(ColouredLines const&) = delete;
  ~ColouredLines() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes out the event word gathered so far, painted.
  void EndWord();

  std::streambuf& target_;
  Painter const& paint_;
  bool atLineStart_ = true;
  bool inWord_ = false;
  std::string word_;
};

}  // namespace Korv::Cli
