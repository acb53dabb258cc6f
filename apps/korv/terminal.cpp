/*
 * Decides whether output is coloured, wraps text in escape sequences, and rewrites bytes a
 * terminal would act on. The order matters to callers: text goes through Printable first, is
 * measured with DisplayWidth next and painted last, since Printable would escape the painter's own
 * sequences and DisplayWidth would count them as columns.
 */
#include "apps/korv/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Korv::Cli {

bool UseColor(ColorMode mode) {
  if (char const* const noColor = std::getenv("NO_COLOR"); noColor != nullptr && *noColor != '\0') return false;
  if (mode == ColorMode::kNever) return false;
  // Returned before the terminal test, so piped output keeps its colour.
  if (mode == ColorMode::kAlways) return true;
  if (isatty(STDOUT_FILENO) == 0) return false;
  char const* const term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string Painter::operator()(Style style, std::string_view text) const {
  std::string painted;
  Append(painted, style, text);
  return painted;
}

void Painter::Append(std::string& out, Style style, std::string_view text) const {
  // Empty text gets no sequence: after an empty status, one would stop WriteTreeText from trimming
  // the row's trailing spaces.
  if (!color_ || style == Style::kPlain || text.empty()) {
    out += text;
    return;
  }
  char const* code = "";
  switch (style) {
    case Style::kBold: code = "1"; break;
    case Style::kDim: code = "2"; break;
    case Style::kGood: code = "32"; break;
    case Style::kWarning: code = "33"; break;
    case Style::kBad: code = "1;31"; break;
    case Style::kPlain: break;
  }
  out += "\x1b[";
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0
// when it is not one (stray, truncated, overlong, a surrogate, too large).
std::size_t SequenceLength(std::string_view text, char32_t& code) {
  auto const byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // C0 and C1 could only begin overlong forms, so the overlong test below needs just lengths 3 and
  // 4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Six bits per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  bool const overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string Printable(std::string_view utf8) {
  std::string shown;
  AppendPrintable(shown, utf8);
  return shown;
}

void AppendPrintable(std::string& shown, std::string_view utf8) {
  // Most text is printable ASCII and stays as it is.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    shown += utf8;
    return;
  }
  static char const digits[] = "0123456789abcdef";
  while (!utf8.empty()) {
    char32_t code = 0;
    std::size_t const length = SequenceLength(utf8, code);
    // Only one byte is escaped before decoding starts again, so a broken sequence does not swallow
    // what follows: E2 41 becomes \xe2A.
    if (length == 0 || ((code < 0x20 && code != '\n' && code != '\t') || code == 0x7F)) {
      unsigned char const c = static_cast<unsigned char>(utf8.front());
      shown += "\\x";
      shown += digits[c >> 4];
      shown += digits[c & 15];
      utf8.remove_prefix(1);
      continue;
    }
    if (code >= 0x80 && code <= 0x9F) {
      shown += "\\u{";
      shown += digits[code >> 4];
      shown += digits[code & 15];
      shown += "}";
    } else {
      shown.append(utf8.substr(0, length));
    }
    utf8.remove_prefix(length);
  }
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (unsigned char const c : utf8) {
    // "é" is C3 A9 and counts once; a stray continuation byte would count as nothing, though
    // Printable shows it as four characters.
    if ((c & 0xC0) != 0x80) ++width;  // count lead bytes only
  }
  return width;
}

}  // namespace Korv::Cli
