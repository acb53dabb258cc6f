/*
 * Resets the host's modified mark, but only once DBMOD has been read as non-zero and the
 * mechanical module is found loaded.
 */
#include "xrefservice/references/check_dbmod.h"

#include "host/db/database.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/module_registry/module_registry.h"

namespace ZdxUtil {

void CheckDBMOD() {
  short modified = 0;
  if (kred::GetVar(L"DBMOD", modified) != kred::kNormal) return;
  if (modified != 0 && Module::IsLoaded(Module::kKrme)) static_cast<void>(krdbSetDbmod(nullptr, 0));
}

}  // namespace ZdxUtil
