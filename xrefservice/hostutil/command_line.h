#pragma once

// Text to the user: the host's command line is the only place the system
// writes to (there is no log). Main thread only.

#include <string>

#include "xrefservice/export.h"

namespace KrxUtil {

// Writes the text as it stands; it is never read as a format.
KRX_API void PrintString(std::wstring const& text);
// The text and a line feed.
KRX_API void PrintLine(std::wstring const& text);

// Gives the keyboard focus to the host's docked command line, when there
// is one.
KRX_API void CmdLineSetFocus();

}  // namespace KrxUtil
