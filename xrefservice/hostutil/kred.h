#pragma once

// Wide-string wrappers of the host editor's C functions. Each passes its
// arguments to the host function of the same purpose and answers the host's
// result code (kred::kNormal on success), except where said otherwise.
// Main thread only.
//
// The text-input wrappers (GetKword, GetString, FindFile) keep the host's
// answer in a fixed buffer, as callers of the host's C interface do: text
// longer than the buffer holds is cut and the answer becomes kTextCut; a
// success without text becomes kNoText. The written argument is the kept
// text, empty when the host did not answer kNormal.
//
// GetVar checks the type of the value the host answers: a variable of
// another type than the form asks for throws std::range_error ("resbuf.
// restype is not RTSTR" / "... RTSHORT"). These range errors are the only
// exceptions; every other failure is a result code.

#include <cstddef>
#include <string>

#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbDatabase;

namespace kred {

// Result codes.
inline constexpr int kNormal = 5100;    // success
inline constexpr int kNoText = -5001;   // the host reported success but gave no text
inline constexpr int kTextCut = -5008;  // the text did not fit the buffer and was cut

// The fixed buffers, in characters including the terminator: at most one
// character less is kept.
inline constexpr std::size_t kKeywordBufferSize = 132;
inline constexpr std::size_t kStringBufferSize = 133;
inline constexpr std::size_t kFindFileBufferSize = 512;

KRX_API int InitGet(int flags, std::wstring const& keywords);
KRX_API int GetKword(std::wstring const& prompt, std::wstring& keyword);
KRX_API int GetString(int allowSpaces, std::wstring const& prompt, std::wstring& text);
KRX_API int Defun(std::wstring const& functionName, int code);
KRX_API int Undef(std::wstring const& functionName, int code);
// Queues "(" + expression + ")" to the host's expression evaluator.
KRX_API int QueueExpr(std::wstring const& expression);

// On kNormal the value is stored; on any other answer it is left as it was
// and the answer is returned.
KRX_API int GetVar(std::wstring const& name, std::wstring& value);
KRX_API int GetVar(std::wstring const& name, short& value);
KRX_API int SetVar(std::wstring const& name, short value);
KRX_API int SetVar(std::wstring const& name, std::wstring const& value);

// The host's full path of a file it finds by name (see kredFindFile).
KRX_API int FindFile(std::wstring const& fileName, std::wstring& foundPath);

// Reloads the attached drawing of that block name (kredXrefReload by
// name): the host drawing's own reference of the name first, else the first
// loaded drawing's. `database` is the host drawing, null for the current
// document's. The host's status: an empty or unknown name is its refusal.
KRX_API Korv::ErrorStatus XrefReload(std::wstring const& blockName, bool quiet, KrDbDatabase* database);

KRX_API Korv::ErrorStatus SyncFileOpen(std::wstring const& fileName);
KRX_API int Help(std::wstring const& helpFile, std::wstring const& topic, int command);
KRX_API int SetFunHelp(std::wstring const& functionName, std::wstring const& helpFile, std::wstring const& topic,
                       int command);

}  // namespace kred
