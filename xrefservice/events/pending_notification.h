#pragma once

// The change descriptions that the change monitor's reactors collect before
// they raise them: a pending notification (a record and the kind of event
// it becomes) and a pending change (an erasure or un-erasure of a reference
// seen during a command, judged when the command ends).

#include <cstdint>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;

namespace Events {

// The kinds of notification and the change-monitor event each raises.
enum NotificationKind : std::int32_t {
  kDependenciesCreated = 0,
  kInstancesAdded = 1,
  kDependenciesRemoved = 2,
  kInstancesRemoved = 3,
  kDependencyFilesReloaded = 4,
  kDependencyFilesUnloaded = 5,
  kDependenciesErased = 6,
  kDependenciesUnErased = 7,
  kDependenciesPurged = 8,
  kDependenciesUpdateState = 9,
};

struct KRX_API PendingNotification {
  Attachment::FileData record;
  // A NotificationKind; a value above 9 raises nothing.
  std::int32_t kind = kDependenciesCreated;
};

struct KRX_API PendingChange {
  // The reference: block table record id, file type Xref, full file name,
  // display name.
  Attachment::FileData record;
  // Where the change happened.
  KrDbDatabase* database = nullptr;
  // An erasure (true) or an un-erasure (false).
  bool erased = false;
  // The host was undoing when it happened.
  bool undoing = false;
};

}  // namespace Events
