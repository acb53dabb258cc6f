#pragma once

// User input. The headless host has no keyboard: commands and modules read
// their answers (kredGetString, kredGetKword) from the input queue, which a
// script fills with the answers that follow a command on its line, and a
// test may fill directly. Each read takes one answer and writes the prompt
// and the answer to the command line.
//
// Special answers: "^C" cancels (the read answers kEdCancel), "^E" is an
// error in the input (kEdError: the command fails). A read with no answer
// left also answers kEdCancel: nobody is there to answer. Main thread only.

#include <cstddef>
#include <optional>
#include <string>

#include "host/app/result_buffer.h"
#include "host/export.h"

namespace Korv::App {

inline constexpr const wchar_t* kCancelAnswer = L"^C";
inline constexpr const wchar_t* kFailAnswer = L"^E";

class KORV_HOST_API InputQueue {
 public:
  static void Push(std::wstring answer);
  static void Clear();
  static std::size_t Size();
  // Takes the next answer; nothing when there is none.
  static std::optional<std::wstring> Next();

  // Strict answers come from a script that cannot be asked again. An answer
  // a read refuses (a keyword that names none, an empty answer where one is
  // needed, a value the command cannot take) then fails the read with
  // kEdError instead of taking the next answer as a second try, and
  // Refusal() says why. The host's message is written either way.
  static void SetStrict(bool strict);
  static bool Strict();
  // For a command that checks an answer itself: writes `message` to the
  // command line; when strict, records `cause` and answers true (the command
  // fails), else answers false (ask again).
  static bool Refuse(std::wstring const& message, std::wstring const& cause);
  // Why the last answer was refused under strict answers; empty when none
  // was since ForgetRefusal().
  static std::wstring const& Refusal();
  static void ForgetRefusal();
};

}  // namespace Korv::App

// Flags of kredInitGet: refuse an empty answer (the read asks again).
inline constexpr int kInitGetNoNull = 1;

// Sets the keywords (separated by blanks) and flags of the next
// kredGetKword; they hold for one read. kEdNormal.
KORV_HOST_API int kredInitGet(int flags, const wchar_t* keywords);

// Reads a keyword: the keyword (as kredInitGet spelled it) that the answer
// names, ignoring case, whole or by a prefix that names one keyword only,
// with or without a leading underscore (the language-independent spelling
// that scripts and modules send: "_Reload" is "Reload"); an answer that names none is refused on the command line and the next one
// read. kEdNormal; kEdNone for an empty answer (when allowed), with an
// empty text; kEdCancel, kEdError as above. `keyword` gets a string
// allocated with malloc (the caller frees it) on kEdNormal and kEdNone, and
// null otherwise.
KORV_HOST_API int kredGetKword(const wchar_t* prompt, wchar_t** keyword);

// Reads a text answer (`allowSpaces` is accepted for form: a script answer
// in double quotes may hold blanks either way). kEdNormal (also for an
// empty answer), kEdCancel, kEdError; `text` as for kredGetKword.
KORV_HOST_API int kredGetString(int allowSpaces, const wchar_t* prompt, wchar_t** text);

// Writes the prompt to the command line. kEdNormal.
KORV_HOST_API int kredPrompt(const wchar_t* text);
