#pragma once

// Status codes of the host application layer: modules, documents, commands.
// They extend Korv::ErrorStatus (host/db/error_status.h) with values kept
// clear of the drawing database's, so a status reads the same wherever it
// is passed on.

#include "host/rx/error_status.h"

namespace Korv {

// Where the module reports a condition under a number of its own, the host
// uses the same number: no document (or no document manager) to work on.
inline constexpr ErrorStatus eNoDocument = static_cast<ErrorStatus>(330);

// Modules (host/app/dynamic_linker.h).
// No file of that name in the module path.
inline constexpr ErrorStatus eModuleNotFound = static_cast<ErrorStatus>(3200);
// A name the linker does not load: not a .krx, .zdx or .qrx file, or a
// relative path with a folder in it (which would be taken against the
// current folder).
inline constexpr ErrorStatus eModuleBadName = static_cast<ErrorStatus>(3201);
// The file is not a shared object this process can load.
inline constexpr ErrorStatus eModuleNotLoadable = static_cast<ErrorStatus>(3202);
// The shared object exports no krrxEntryPoint.
inline constexpr ErrorStatus eModuleNoEntryPoint = static_cast<ErrorStatus>(3203);
// The module's initialisation answered an error or threw.
inline constexpr ErrorStatus eModuleInitFailed = static_cast<ErrorStatus>(3204);
// Unloading a module that is not loaded.
inline constexpr ErrorStatus eModuleNotLoaded = static_cast<ErrorStatus>(3205);
// Unloading a module that has not unlocked itself.
inline constexpr ErrorStatus eModuleLocked = static_cast<ErrorStatus>(3206);
// A module refused to unload (its unload message answered an error).
inline constexpr ErrorStatus eModuleUnloadRefused = static_cast<ErrorStatus>(3207);

// Documents (host/app/document_manager.h).
// Unlocking a document that holds no lock.
inline constexpr ErrorStatus eNotLocked = static_cast<ErrorStatus>(3210);
// A lock mode the host does not grant.
inline constexpr ErrorStatus eLockViolation = static_cast<ErrorStatus>(3211);
// The document is in use (a command runs in it) and cannot be closed now.
inline constexpr ErrorStatus eDocumentBusy = static_cast<ErrorStatus>(3212);
// The document is not one of the document manager's.
inline constexpr ErrorStatus eUnknownDocument = static_cast<ErrorStatus>(3213);

// Commands (host/app/command_processor.h).
inline constexpr ErrorStatus eUnknownCommand = static_cast<ErrorStatus>(3220);
inline constexpr ErrorStatus eCommandFailed = static_cast<ErrorStatus>(3221);
inline constexpr ErrorStatus eCommandCancelled = static_cast<ErrorStatus>(3222);
// A command was started while another runs in the document (commands do not
// nest here; transparent commands are not supported).
inline constexpr ErrorStatus eCommandActive = static_cast<ErrorStatus>(3223);

// The host session is not running (host/app/session.h).
inline constexpr ErrorStatus eNoSession = static_cast<ErrorStatus>(3230);

}  // namespace Korv
