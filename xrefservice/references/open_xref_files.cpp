/*
 * Finds the host's opener at run time, through service registration, module load and symbol
 * look-up in that order, then calls it; a single id takes the same route as an array of one.
 */
#include "xrefservice/references/open_xref_files.h"

#include "host/app/dynamic_linker.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"

namespace krdb {

Korv::ErrorStatus OpenXrefFiles(const KrDbObjectIdArray& ids, bool flag) {
  if (!krrxServiceIsRegistered(kOpenXrefService)) {
    static_cast<void>(krrxLoadModule(kOpenXrefModule, false, true));
    // The load's status is dropped because registration decides: a load that leaves the service
    // unregistered ends here.
    if (!krrxServiceIsRegistered(kOpenXrefService)) return kXrefOpenerUnavailable;
  }
  auto const* const linker = KrRxDynamicLinker::cast(krrxSysRegistry()->at(L"DynamicLinker"));
  if (linker == nullptr) return kXrefOpenerUnavailable;
  void* const address = linker->getSymbolAddress(kOpenXrefService, kOpenXrefFileSymbol);
  if (address == nullptr) return kXrefOpenerUnavailable;
  auto const open = reinterpret_cast<OpenXrefFileFunction>(address);
  KrDbObjectIdArray const copy = ids;
  return open(copy, flag);
}

Korv::ErrorStatus OpenXrefFile(const KrDbObjectId& id, bool flag) {
  if (id.isNull()) return Korv::eNullObjectId;
  return OpenXrefFiles(KrDbObjectIdArray{id}, flag);
}

}  // namespace krdb
