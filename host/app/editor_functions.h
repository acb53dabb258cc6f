#pragma once

// The editor's C functions beyond variables, input and commands.
// Each answers an editor result code (kEdNormal, kEdError, ...) unless it
// says otherwise. Main thread only.

#include <cstddef>
#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;

// Expression-language functions: a module defines a name with a code (the
// code the host passes back when the function is invoked) and removes it.
// kEdError for a null or empty name, or while no session runs; undefining a
// name not defined with that code is kEdError too.
KORV_HOST_API int kredDefun(const wchar_t* name, int code);
KORV_HOST_API int kredUndef(const wchar_t* name, int code);

// Queues an expression to run in the current document once it is idle.
KORV_HOST_API int kds_queueexpr(const wchar_t* expression);

// Finds a file: a rooted host path as it stands; otherwise in the current
// drawing's folder, then in each folder of the support path. kEdNormal with
// the full host path in `found` (malloc'd, the caller frees it); kEdError
// when there is none (`found` null).
KORV_HOST_API int kredFindFile(const wchar_t* fileName, wchar_t** found);

// Opens a drawing as a new current document, at once (not as a command):
// the document manager's status. With a single document (SDI not 0) the
// current document is closed once the new one is open.
KORV_HOST_API Korv::ErrorStatus kredSyncFileOpen(const wchar_t* fileName);

// Help: there is no help viewer; the request is written to the command
// line. kredSetFunHelp keeps the help of a function for kredHelp to name.
KORV_HOST_API int kredHelp(const wchar_t* helpFile, const wchar_t* topic, int command);
KORV_HOST_API int kredSetFunHelp(const wchar_t* functionName, const wchar_t* helpFile, const wchar_t* topic,
                                 int command);

// The folder of the document that shows `database` (DWGPREFIX of that
// document, ending in "\"): true, or false when no document shows it.
KORV_HOST_API bool kredGetDocumentPrefixStr(const KrDbDatabase* database, std::wstring& prefix);

// The DBMOD bits that do not count as a change the user would save. This
// host sets no such bits: 0.
KORV_HOST_API int kredGetDbModIgnoreMask();

// True when the current drawing was read from or saved to a file.
KORV_HOST_API bool IsCurrentDwgNamed();

// Brackets around work done outside a command (a modeless dialogue): the
// editor's reactors hear modelessOperationWillStart / modelessOperationEnded
// with the text. kEdNormal, kEdError while no session runs.
KORV_HOST_API int kredSendModelessOperationStart(const wchar_t* context);
KORV_HOST_API int kredSendModelessOperationEnded(const wchar_t* context);

// The host's heap, for memory that passes between host and modules.
KORV_HOST_API void* krHeapAlloc(std::size_t size);
KORV_HOST_API void krHeapFree(void* memory);
