#pragma once

// Colour on korv's output: only on a terminal, and never when NO_COLOR is set
// to anything but the empty string (whatever --color says), nor on a dumb
// terminal in the automatic mode.

#include <string>
#include <string_view>

namespace Korv::Cli {

enum class ColorMode { kAuto, kAlways, kNever };

// Whether standard output gets colour under `mode`.
bool UseColor(ColorMode mode);

// The styles korv uses; each wraps text in its escape sequence, or gives the
// text unchanged when colour is off.
enum class Style { kPlain, kBold, kDim, kGood, kWarning, kBad };

class Painter {
 public:
  explicit Painter(bool color) : color_(color) {}
  bool color() const noexcept { return color_; }
  std::string operator()(Style style, std::string_view text) const;
  // The same, appended to `out` (no text of its own made).
  void Append(std::string& out, Style style, std::string_view text) const;

 private:
  bool color_;
};

// Text safe to show on a terminal: control characters but line feeds and
// tabs (escape sequences among them), C1 controls and bytes that are not
// UTF-8 are written as \xNN (\u{NN} for a C1 control); the rest stays as
// it is.
std::string Printable(std::string_view utf8);
// The same, appended to `out`.
void AppendPrintable(std::string& out, std::string_view utf8);

// The width of UTF-8 text in terminal columns, taking each code point as one
// column (enough for names and paths; wide characters are rare there).
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace Korv::Cli
