#pragma once

// Output built in one text and passed on a piece at a time: a large project
// lists a hundred thousand lines, which are neither written one by one nor
// held whole. Room is made for a piece and the row that fills it, so that
// the text is never doubled.

#include <cstddef>
#include <ostream>
#include <string>

namespace Korv::Cli {

class OutputPieces {
 public:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  explicit OutputPieces(std::ostream& out) : out_(out) { text_.reserve(kPiece + kPiece / 16); }
  OutputPieces(OutputPieces const&) = delete;
  OutputPieces& operator=(OutputPieces const&) = delete;

  // The text being built.
  std::string& text() noexcept { return text_; }
  // Passes the text on once it holds a piece.
  void PassOnWhenFull() {
    if (text_.size() >= kPiece) PassOn();
  }
  // Passes on what the text holds.
  void PassOn() {
    out_ << text_;
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

}  // namespace Korv::Cli
