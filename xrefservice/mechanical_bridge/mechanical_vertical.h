#pragma once

// What this module expects of the host's mechanical-design vertical: the
// functions its add-in (Module::kKrmAddin) exports under the names below, and
// their signatures. The module never links against the vertical; it looks
// these up at run time (mechanical_bridge.h). A yes/no answer is an
// int, non-zero for yes, as the vertical's C interface gives it.
//
// fixFilePaths takes the caller's four arguments and the caller's variable
// argument list as a va_list (the platform's form of "the address of the
// first variable argument"); what the extra arguments are is a matter
// between the caller and the vertical.

#include <cstdarg>
#include <cstdint>

#include "host/rx/error_status.h"

class KrDbDatabase;
class KrDbObjectId;
class KrDbXrefGraph;

namespace Module::Mechanical {

using HasLockFunction = int (*)(KrDbObjectId const* id);
using NoArgumentTest = int (*)();
using FixFilePathsFunction = int (*)(void*, void*, void*, void*, std::va_list rest);
using LockXrefForMigrationFunction = int (*)(void*);
using PurgeAllLocksFunction = void (*)();
using HostDwgXrefGraphFunction = Korv::ErrorStatus (*)(KrDbDatabase* database, KrDbXrefGraph& graph,
                                                       bool flag);
using CurDwgXrefGraphFunction = Korv::ErrorStatus (*)(KrDbXrefGraph& graph, bool flag);
using GetKrmeVersionFunction = std::int32_t (*)(void*);
using GetCurrentKrmeVersionFunction = std::int32_t (*)();
using SaveKrmFileFunction = int (*)(void*, void*);
using DowngradeSaveAsFunction = int (*)(void*, void*, bool);
using PurgeProtectSwitchFunction = void (*)(bool);

// The exported names.
inline constexpr const wchar_t* kHasLock = L"hasLock";
inline constexpr const wchar_t* kHasAnyXRefFileLocks = L"hasAnyXRefFileLocks";
inline constexpr const wchar_t* kIsQLTAvailable = L"isQLTAvailable";
inline constexpr const wchar_t* kIsKorvmAvailable = L"isKorvmAvailable";
inline constexpr const wchar_t* kFixFilePaths = L"fixFilePaths";
inline constexpr const wchar_t* kLockXrefForMigration = L"lockXrefForMigration";
inline constexpr const wchar_t* kPurgeAllLocks = L"purgeAllMechLocks";
inline constexpr const wchar_t* kHostDwgXrefGraph = L"krdbMechGetHostDwgXrefGraph";
inline constexpr const wchar_t* kCurDwgXrefGraph = L"kredMechGetCurDwgXrefGraph";
inline constexpr const wchar_t* kGetKrmeVersion = L"getKrmeVersion";
inline constexpr const wchar_t* kGetCurrentKrmeVersion = L"getCurrentKrmeVersion";
inline constexpr const wchar_t* kSaveKrmFile = L"saveKrmFile";
inline constexpr const wchar_t* kDowngradeSaveAs = L"downgradeSaveAsKorvanFile";
inline constexpr const wchar_t* kPurgeProtectSwitch = L"krmepurgeProtectSwitch";

}  // namespace Module::Mechanical
