#pragma once

// Events::ChangeMonitor: the singleton that tells clients how the file
// dependencies of the open drawings change. It owns the editor event
// reactor (the state of the monitoring, events/editor_event_reactor.h),
// attaches the four database reactors of each watched database
// (StartDwgReactors, StopDwgReactors), and gives the reactors of the
// monitoring their events and the operations that fill and clear the
// collected lists.
//
// Life: Instance() (no reactors yet) -> Initialize() (reactors on the host
// editor) -> per database StartDwgReactors / StopDwgReactors -> Destroy().
// The instance is held by a plain static pointer that only Destroy() clears:
// nothing destroys it when the library's statics go, since by then the host
// it would detach from may be gone. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "xrefservice/events/event.h"
#include "xrefservice/events/pending_notification.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;
class KrDbDatabase;

namespace Service {
class IEnabler;
}

namespace Events {

class EditorEventReactor;
struct DwgReactors;
struct ChangeMonitorAccess;

class KRX_API ChangeMonitor {
 public:
  using Records = std::vector<Attachment::FileData>;
  using RecordPairs = std::vector<std::pair<Attachment::FileData, Attachment::FileData>>;

  ChangeMonitor(ChangeMonitor const&) = delete;
  ChangeMonitor& operator=(ChangeMonitor const&) = delete;

  // The monitor, made on first use without reactors and with empty lists.
  static ChangeMonitor& Instance();
  // Whether the monitor exists now.
  static bool Exists() noexcept;
  // Detaches every reactor (object reactors of watched definitions and data
  // links, the editor reactors, the database reactors of every watched
  // database) and frees the monitor; the next Instance() makes a fresh one.
  // Nothing happens when there is none.
  static void Destroy();

  // Makes the editor event reactor and attaches it, with its image editor
  // reactor, to the host editor. A second call does nothing.
  void Initialize();
  bool IsInitialized() const noexcept { return reactor_ != nullptr; }
  // The client's enabler (not owned; null for none); nothing happens before
  // Initialize.
  void SetEnabler(Service::IEnabler* enabler);

  // Starts watching `database`: takes the current document's lock (undo
  // recording off) for the duration, makes the database's reactor record,
  // watches the definitions and data links already there (those of the
  // drawings it attaches too) unless the enabler declines the current
  // document's database, and attaches its reactors, the data-link
  // manager's among them. Starting twice is harmless. Needs Initialize.
  void StartDwgReactors(const KrDbDatabase* database);
  // Detaches the database's reactors and forgets its record; nothing when
  // it is not watched. No lock is taken.
  void StopDwgReactors(const KrDbDatabase* database);
  // The reactor record of a watched database, null for another (also
  // before Initialize).
  boost::shared_ptr<DwgReactors> Reactors(const KrDbDatabase* database) const;
  std::size_t WatchedDatabaseCount() const noexcept;

  // The current document's database starts (or stops) being watched when
  // `document` is that document.
  void OnDrawingCreated_(const KrApDocument* document);
  void OnDrawingToBeDestroyed_(const KrApDocument* document);
  // StartDwgReactors, then DrawingLoaded; DrawingUnloaded, then
  // StopDwgReactors. Nothing for null.
  void OnDrawingLoaded_(const KrDbDatabase* database);
  void OnDrawingUnloaded_(const KrDbDatabase* database);

  // The state of the monitoring (null before Initialize), for the reactors.
  EditorEventReactor* editorEventReactor() const noexcept { return reactor_.get(); }

  void __RemoveAllEventHandlers(void* receiver);

  Event<const KrDbDatabase&> DrawingLoaded;
  Event<const KrDbDatabase&> DrawingUnloaded;
  Event<Records const&> DependenciesCreated;
  Event<Records const&> DependenciesRemoved;
  Event<Records const&> DependenciesErased;
  Event<Records const&> DependenciesPurged;
  Event<Records const&> DependenciesUnErased;
  Event<Records const&> DependenciesUpdateState;
  // Pairs of (old record, new record).
  Event<RecordPairs const&> DependencyFilePathsChanged;
  Event<Records const&> DependencyFilesReloaded;
  Event<Records const&> DependencyFilesUnloaded;
  Event<> DependenciesRefresh;
  Event<Records const&> InstancesAdded;
  Event<Records const&> InstancesRemoved;
  // Never raised by the system; clients may raise it.
  Event<const KrApDocument&> firstHostEdit;
  // The saved database and the file name saved to.
  Event<KrDbDatabase*, const wchar_t*> saveComplete;

 private:
  friend class EditorEventReactor;
  friend class ImageEditorReactor;
  friend class ImageDependencyReactor;
  friend class ImageObjectReactor;
  friend class XrefInstanceReactor;
  friend class DbDependencyReactor;
  friend class DataLinkObjectReactor;
  friend class DataLinkManagerReactor;
  friend struct ChangeMonitorAccess;
  friend struct ReactorRaise;

  ChangeMonitor();
  ~ChangeMonitor();

  // The collected lists of the editor event reactor (which must exist).
  void DependencyAdded(Attachment::FileData const& record);
  void DependencyRemoved(Attachment::FileData const& record);
  void FileUnloaded(Attachment::FileData const& record);
  void FileReloaded(Attachment::FileData const& record);
  void FileRepathed(Attachment::FileData const& oldRecord, Attachment::FileData const& newRecord);
  // Empties the five lists: added, removed, repath, unloaded, reloaded.
  void ClearDependencyPairs();

  // Raises the kind's event with a vector of the one record (nothing for a
  // kind above 9); a list is raised one notification at a time, in order.
  void RaiseNotification(PendingNotification const& notification);
  void RaiseNotification(std::int32_t kind, Attachment::FileData const& record);
  void RaiseNotifications(std::vector<PendingNotification> const& notifications);
  // Raises one change while the host is inside a database operation: inside
  // a transaction of `database` when it has a transaction manager (the
  // transaction ends also when a handler throws), else directly.
  void RaiseInTransaction(const KrDbDatabase* database, Event<Records const&>& event,
                          Attachment::FileData const& record);
  void RaiseNotificationInTransaction(const KrDbDatabase* database, PendingNotification const& notification);

  // The event of a notification kind; null above 9.
  Event<Records const&>* EventOf(std::int32_t kind);
  // Takes the record's reactors off its database.
  static void Detach(const KrDbDatabase* database, DwgReactors& reactors);

  std::unique_ptr<EditorEventReactor> reactor_;
};

}  // namespace Events
