// The attach operations and lifetime rules of the change monitor's
// reactors (events/image_reactors.h, events/database_reactors.h,
// events/data_link_reactors.h, events/editor_event_reactor.h).

#include <utility>
#include <vector>

#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/events/database_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/image_reactors.h"
#include "host/db/object.h"

namespace Events {

void ImageEditorReactor::RaiseQueue() {
  // Taken out first: handlers may queue more while these are raised.
  std::vector<PendingNotification> const raising = std::exchange(queue_, {});
  // The queue is already empty at this point, so without a change monitor the notifications are
  // dropped, not kept for a later raise.
  if (raising.empty() || !ChangeMonitor::Exists()) return;
  // The monitor walks the local vector, so a handler that adds to queue_ cannot disturb it. With
  // three queued and a fourth added by a handler, this call passes on three and leaves one in
  // queue_.
  ChangeMonitor::Instance().RaiseNotifications(raising);
}

Korv::ErrorStatus ImageObjectReactor::Attach(KrDbObject& object) { return object.addReactor(this); }
Korv::ErrorStatus ImageObjectReactor::Detach(KrDbObject& object) { return object.removeReactor(this); }

Korv::ErrorStatus DbObjectReactor::Attach(KrDbObject& object) { return object.addReactor(this); }
Korv::ErrorStatus DbObjectReactor::Detach(KrDbObject& object) { return object.removeReactor(this); }

void XrefInstanceReactor::databaseToBeDestroyed(KrDbDatabase const* database) {
  if (ChangeMonitor::Exists()) ChangeMonitor::Instance().StopDwgReactors(database);
}

EditorEventReactor::EditorEventReactor() : rememberedRecord(Attachment::FileData::kNull) {}
EditorEventReactor::~EditorEventReactor() = default;

// One entry in one of the five lists is enough: a single repathed item with the other four empty
// gives true, and false needs all five empty.
bool EditorEventReactor::Collecting() const noexcept {
  return !added.empty() || !removed.empty() || !repathed.empty() || !unloaded.empty() || !reloaded.empty();
}

}  // namespace Events
