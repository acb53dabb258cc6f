#pragma once

// The host's way to end the process for a fault a module cannot go on from
// (two modules claiming one class name, say): the message goes to standard
// error, then the process aborts. Nothing is unwound and no reactor is told.

#include "host/export.h"

extern "C" {

// `format` and what follows it are formatted as krutPrintf formats them (a
// text is passed as L"%ls", text); the line is written to standard error as
// UTF-8 with a line feed, then abort() is called. Null writes only a line
// saying the process aborts.
[[noreturn]] KORV_HOST_API void krrx_abort(const wchar_t* format, ...);

}  // extern "C"
