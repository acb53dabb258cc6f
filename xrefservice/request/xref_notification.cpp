/*
 * Reads the host's notification preference, and asks the host whether an attached file changed
 * only while that preference is on.
 */
#include "xrefservice/request/xref_notification.h"

#include "host/db/host_application_services.h"
#include "host/db/object_id.h"
#include "host/xref/xref_operations.h"

namespace Request {

bool XrefNotificationEnabled() {
  KrDbHostApplicationServices const* const services = krdbHostApplicationServices();
  short prefs = 0;
  return services != nullptr && services->getInternalVariable(L"prefs", prefs) && prefs > 0;
}

bool XrefFileChangedSinceLoad(KrDbObjectId const& blockId) {
  if (!XrefNotificationEnabled()) return false;
  bool changed = false;
  // The flag starts false, so a call that fails without writing it reports no change.
  static_cast<void>(kredXrefNotifyCheckFileChanged(blockId, changed));
  return changed;
}

}  // namespace Request
