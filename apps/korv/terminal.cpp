#include "apps/korv/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Korv::Cli {

bool UseColor(ColorMode mode) {
  if (char const* const noColor = std::getenv("NO_COLOR"); noColor != nullptr && *noColor != '\0') return false;
  if (mode == ColorMode::kNever) return false;
  if (mode == ColorMode::kAlways) return true;
  if (isatty(STDOUT_FILENO) == 0) return false;
  char const* const term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string Painter::operator()(Style style, std::string_view text) const {
  if (!color_ || style == Style::kPlain || text.empty()) return std::string(text);
  char const* code = "";
  switch (style) {
    case Style::kBold: code = "1"; break;
    case Style::kDim: code = "2"; break;
    case Style::kGood: code = "32"; break;
    case Style::kWarning: code = "33"; break;
    case Style::kBad: code = "1;31"; break;
    case Style::kPlain: break;
  }
  return "\x1b[" + std::string(code) + "m" + std::string(text) + "\x1b[0m";
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (unsigned char const c : utf8) {
    if ((c & 0xC0) != 0x80) ++width;  // count lead bytes only
  }
  return width;
}

}  // namespace Korv::Cli
