#pragma once

// The host's command line: the text that commands, prompts and modules
// write (krutPrintf, kredPrompt). The headless host keeps its tail, the last
// kTailLength characters or fewer (from the start of a line), so that a test
// can read what a command printed while a long script does not grow the
// process; korv also passes every piece on to its output as it is written.
// Main thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/export.h"

namespace Korv::App {

class KORV_HOST_API CommandLine {
 public:
  // How much of the text is kept: 64 Ki characters (a few thousand lines).
  static constexpr std::size_t kTailLength = std::size_t{1} << 16;

  // Appends text as it stands.
  static void Write(std::wstring_view text);
  // What was written since the last Clear(), its tail when that was more
  // than kTailLength characters: whole lines when the tail holds a line
  // break, else the last kTailLength characters.
  static std::wstring const& Text();
  // Answers the text and clears it.
  static std::wstring Take();
  static void Clear();

  // Called with each piece of text as it is written (korv prints it); an
  // empty function for none. The host keeps the text either way.
  static void SetEcho(std::function<void(std::wstring_view)> echo);
};

}  // namespace Korv::App

extern "C" {

// Writes formatted text to the command line and answers the number of
// characters written, or -1 when the format is bad. The formatting is the C
// library's wide formatting: a wide string argument is "%ls" (a module that
// prints plain text passes it as L"%ls", text, so it is never taken as a
// format). Null prints nothing and answers -1.
KORV_HOST_API int krutPrintf(const wchar_t* format, ...);

}  // extern "C"
