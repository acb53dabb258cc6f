#pragma once

// The bridge to the host's mechanical-design vertical: fourteen C functions
// (undecorated names) that reach the vertical's functions of the same
// purpose when it is present and answer a fixed value when it is not.
//
// Each one first asks whether the service of the module it depends on is
// registered: the vertical's add-in ("KrmAddinService", Module::kKrmAddin)
// for the lock, path and graph functions, the vertical's engine
// ("KrMeServices", Module::kKrme) for the version, save and purge-protect
// functions. If it is, the function is looked up in the add-in (for all
// fourteen, so the engine's functions need both modules) and called with the
// caller's arguments unchanged. A module or symbol that is absent is never
// an error: the function answers its absent value, given with each, and
// calls nothing. Whatever the vertical answers or throws reaches the caller
// unchanged. Main thread only; nothing is kept between calls.

#include <cstdint>

#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbDatabase;
class KrDbObjectId;
class KrDbXrefGraph;

namespace Module {
// What the graph functions answer without the vertical.
inline constexpr Korv::ErrorStatus kMechanicalVerticalAbsent = static_cast<Korv::ErrorStatus>(431);
}  // namespace Module

// Absent: false.
KRX_C_API bool HasLock(KrDbObjectId const* id);
KRX_C_API bool HasAnyXRefFileLocks();
KRX_C_API bool IsQLTAvailable();
KRX_C_API bool IsKorvmAvailable();
// The four arguments and the variable argument list reach the vertical's
// fixFilePaths as they are (the list as a va_list).
KRX_C_API bool FixFilePaths(void* first, void* second, void* third, void* fourth, ...);
KRX_C_API bool LockXrefForMigration(void* reference);
// Absent: nothing is called.
KRX_C_API void PurgeAllLocks();

// Absent: Module::kMechanicalVerticalAbsent (431), the graph untouched.
KRX_C_API Korv::ErrorStatus KrdbMechGetHostDwgXrefGraph(KrDbDatabase* database, KrDbXrefGraph& graph,
                                                        bool flag);
KRX_C_API Korv::ErrorStatus KredMechGetCurDwgXrefGraph(KrDbXrefGraph& graph, bool flag);

// These need the engine's service registered (and the add-in's, which
// exports them). Absent: -1.
KRX_C_API std::int32_t GetKrmeVersion(void* file);
KRX_C_API std::int32_t GetCurrentKrmeVersion();
// Absent: false.
KRX_C_API bool SaveKrmFile(void* first, void* second);
KRX_C_API bool DowngradeSaveAsKorvanFile(void* first, void* second, bool flag);
// Absent: nothing is called.
KRX_C_API void KrmePurgeProtectSwitch(bool on);
