#pragma once

// Sending commands to a document, as if typed at its command line. The host
// queues the text and runs it when the document is idle; whether it ran is
// never reported. Main thread only.

#include <string>
#include <vector>

#include "xrefservice/export.h"

class KrApDocument;

namespace KrxUtil {

// Ends the argument list of sendLispCommand.
KRX_API extern const std::wstring endarg;

// Queues the text and a line feed to run in the document (echoed to the
// command line when `echo`), then gives the keyboard focus to the drawing
// view and then to the docked command line. Without a document manager
// nothing is queued; the focus still moves.
KRX_API void sendStringToExecute(KrApDocument& document, std::wstring const& text, bool echo);

// The text of an argument as it goes between the double quotes of a string
// of the host's expression language. Text that is already valid there (no
// bare double quote, backslashes only as escapes, no control characters)
// comes back unchanged. Otherwise: a bare double quote becomes \", a
// backslash that escapes nothing (the last character) becomes \\, line
// feed, carriage return and tab become \n, \r and \t, and any other control
// character the octal escape \ooo, so that no argument can end its string
// early, run into the next argument, or break the command onto a line of
// its own, whatever the caller passes.
KRX_API std::wstring QuoteLispArgument(std::wstring const& argument);

// The command that sendLispCommand sends (without the line feed that
// sendStringToExecute adds): two ETX characters (each cancels whatever
// command runs), "(command", then for the first argument and each further
// one up to the first empty one, a blank and the argument in double quotes
// (QuoteLispArgument), then ")" and "(princ)".
KRX_API std::wstring LispCommandText(std::wstring const& first, std::vector<std::wstring> const& further);

// Sends LispCommandText(first, further) with sendStringToExecute, echo off.
KRX_API void sendLispCommand(KrApDocument& document, std::wstring const& first,
                             std::vector<std::wstring> const& further);

// The call form: further arguments follow the first, ended by an empty
// string (endarg); arguments after the first empty one are ignored.
//   KrxUtil::sendLispCommand(document, L"_.XREF", L"_Reload", name, KrxUtil::endarg);
template <typename... Further>
void sendLispCommand(KrApDocument& document, std::wstring const& first, Further const&... further) {
  sendLispCommand(document, first, std::vector<std::wstring>{std::wstring(further)...});
}

}  // namespace KrxUtil
