#pragma once

// How the change monitor's reactors raise one notification: a record and
// the kind of event it becomes, at once or inside a transaction of the
// database the host is changing. Kept out of the monitor's public face.

#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/pending_notification.h"

namespace Events {

struct ReactorRaise {
  static void Now(NotificationKind kind, Attachment::FileData const& record) {
    if (ChangeMonitor::Exists()) ChangeMonitor::Instance().RaiseNotification(PendingNotification{record, kind});
  }
  static void InTransaction(const KrDbDatabase* database, NotificationKind kind, Attachment::FileData const& record) {
    if (ChangeMonitor::Exists()) {
      ChangeMonitor::Instance().RaiseNotificationInTransaction(database, PendingNotification{record, kind});
    }
  }
};

}  // namespace Events
