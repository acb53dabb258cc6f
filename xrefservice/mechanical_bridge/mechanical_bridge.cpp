/*
 * Forwards calls to the mechanical vertical without linking to it. Each exported function names a
 * symbol and its type, and goes through Find(), which checks that a service is registered and then
 * looks the symbol up in the add-in. A null pointer becomes the function's absent answer;
 * otherwise the arguments go on as given. Pointers are not kept between calls, so loading or
 * unloading a module takes effect at the next call.
 */
#include "xrefservice/mechanical_bridge/mechanical_bridge.h"

#include <cstdarg>

#include "host/app/system_registry.h"
#include "xrefservice/mechanical_bridge/mechanical_vertical.h"
#include "xrefservice/module_registry/module_registry.h"

namespace {

// The vertical's function named `symbol`, of type F, when the service of
// `presentWhen` is registered and the add-in exports it; else null, and
// nothing was looked up.
template <typename F>
F Find(Module::Id presentWhen, const wchar_t* symbol) {
  // The service checked and the module searched can differ: for the engine's functions the
  // engine's service opens the way, but the symbol still comes from the add-in.
  if (!krrxServiceIsRegistered(Module::GetServiceName(presentWhen))) return nullptr;
  // The cast checks nothing. F must match the exported function exactly, so a symbol constant and
  // its function type have to change together.
  return reinterpret_cast<F>(Module::GetSymbolAddress(Module::kKrmAddin, symbol));
}

template <typename F>
F FindInAddin(const wchar_t* symbol) {
  return Find<F>(Module::kKrmAddin, symbol);
}

template <typename F>
F FindForEngine(const wchar_t* symbol) {
  return Find<F>(Module::kKrme, symbol);
}

bool AskAddin(const wchar_t* symbol) {
  auto const function = FindInAddin<Module::Mechanical::NoArgumentTest>(symbol);
  return function != nullptr && function() != 0;
}

}  // namespace

namespace Mechanical = Module::Mechanical;

bool HasLock(KrDbObjectId const* id) {
  auto const function = FindInAddin<Mechanical::HasLockFunction>(Mechanical::kHasLock);
  // Comparing with 0 turns any nonzero answer into true, so 7 gives true. A null `id` is passed on
  // for the vertical to judge.
  return function != nullptr && function(id) != 0;
}

bool HasAnyXRefFileLocks() { return AskAddin(Mechanical::kHasAnyXRefFileLocks); }

bool IsQLTAvailable() { return AskAddin(Mechanical::kIsQLTAvailable); }

bool IsKorvmAvailable() { return AskAddin(Mechanical::kIsKorvmAvailable); }

// The bridge does not count or read the extra arguments; where they end is settled between the
// caller and the vertical.
bool FixFilePaths(void* first, void* second, void* third, void* fourth, ...) {
  auto const function = FindInAddin<Mechanical::FixFilePathsFunction>(Mechanical::kFixFilePaths);
  // Leaves before va_start, so this path owes no va_end.
  if (function == nullptr) return false;
  std::va_list rest;
  // va_start must name the last fixed parameter; one added after `fourth` has to be named here
  // instead.
  va_start(rest, fourth);
  // va_end belongs in this function, on every path out of it.
  try {
    bool const answer = function(first, second, third, fourth, rest) != 0;
    va_end(rest);
    return answer;
  } catch (...) {
    va_end(rest);
    // A bare throw passes on the same exception object, so the caller can catch its original type.
    throw;
  }
}

bool LockXrefForMigration(void* reference) {
  auto const function = FindInAddin<Mechanical::LockXrefForMigrationFunction>(Mechanical::kLockXrefForMigration);
  return function != nullptr && function(reference) != 0;
}

void PurgeAllLocks() {
  if (auto const function = FindInAddin<Mechanical::PurgeAllLocksFunction>(Mechanical::kPurgeAllLocks)) function();
}

Korv::ErrorStatus KrdbMechGetHostDwgXrefGraph(KrDbDatabase* database, KrDbXrefGraph& graph, bool flag) {
  auto const function = FindInAddin<Mechanical::HostDwgXrefGraphFunction>(Mechanical::kHostDwgXrefGraph);
  // An error from the vertical itself comes back unchanged; 431 stands for a function that was not
  // found.
  return function != nullptr ? function(database, graph, flag) : Module::kMechanicalVerticalAbsent;
}

Korv::ErrorStatus KredMechGetCurDwgXrefGraph(KrDbXrefGraph& graph, bool flag) {
  auto const function = FindInAddin<Mechanical::CurDwgXrefGraphFunction>(Mechanical::kCurDwgXrefGraph);
  return function != nullptr ? function(graph, flag) : Module::kMechanicalVerticalAbsent;
}

std::int32_t GetKrmeVersion(void* file) {
  auto const function = FindForEngine<Mechanical::GetKrmeVersionFunction>(Mechanical::kGetKrmeVersion);
  // The -1 is given when either the engine's service or the add-in's symbol is missing; the caller
  // cannot tell which.
  return function != nullptr ? function(file) : -1;
}

std::int32_t GetCurrentKrmeVersion() {
  auto const function = FindForEngine<Mechanical::GetCurrentKrmeVersionFunction>(Mechanical::kGetCurrentKrmeVersion);
  return function != nullptr ? function() : -1;
}

bool SaveKrmFile(void* first, void* second) {
  auto const function = FindForEngine<Mechanical::SaveKrmFileFunction>(Mechanical::kSaveKrmFile);
  return function != nullptr && function(first, second) != 0;
}

bool DowngradeSaveAsKorvanFile(void* first, void* second, bool flag) {
  auto const function = FindForEngine<Mechanical::DowngradeSaveAsFunction>(Mechanical::kDowngradeSaveAs);
  return function != nullptr && function(first, second, flag) != 0;
}

void KrmePurgeProtectSwitch(bool on) {
  // With nothing to return, an absent vertical makes this a silent no-op.
  if (auto const function = FindForEngine<Mechanical::PurgeProtectSwitchFunction>(Mechanical::kPurgeProtectSwitch)) {
    function(on);
  }
}
