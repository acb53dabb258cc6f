#pragma once

// The host's command line: the text that commands, prompts and modules
// write (krutPrintf, kredPrompt). The headless host keeps all of it, so a
// test can read what a command printed; korv also passes it on to its
// output as it is written. Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "host/export.h"

namespace Korv::App {

class KORV_HOST_API CommandLine {
 public:
  // Appends text as it stands.
  static void Write(std::wstring_view text);
  // Everything written since the last Clear().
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
