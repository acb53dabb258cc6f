/*
 * Holds back each line's first word until a space, newline, flush or destruction ends it, then
 * writes it painted; other characters go straight to the target.
 */
#include "apps/korv/coloured_lines.h"

namespace Korv::Cli {

ColouredLines::~ColouredLines() { EndWord(); }

void ColouredLines::EndWord() {
  if (!inWord_) return;
  std::string const painted = paint_(Style::kBold, word_);
  target_.sputn(painted.data(), static_cast<std::streamsize>(painted.size()));
  word_.clear();
  inWord_ = false;
}

ColouredLines::int_type ColouredLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char const ch = traits_type::to_char_type(c);
  if (atLineStart_ && ch != '\n') {
    atLineStart_ = false;
    inWord_ = true;
  }
  if (inWord_) {
    if (ch != ' ' && ch != '\n') {
      word_.push_back(ch);
      return c;
    }
    // The word must go out before the character that ended it.
    EndWord();
  }
  if (ch == '\n') atLineStart_ = true;
  return target_.sputc(ch);
}

int ColouredLines::sync() {
  // A flush inside a word paints the part gathered; the rest follows unpainted.
  EndWord();
  return target_.pubsync();
}

}  // namespace Korv::Cli
