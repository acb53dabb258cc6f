/*
 * Attaches reactors to the host editor and to each watched database, and passes what they report
 * on to the clients' events. The shared state sits in the EditorEventReactor behind reactor_: the
 * map from database to reactor record, the watched definitions and data links, and the five
 * collected lists. Initialize() makes that state, so StartDwgReactors does nothing before it.
 * Single changes go out as one-record vectors through the event that EventOf finds for their kind,
 * either directly or inside a transaction. Destroy() has to take every reactor off the host before
 * the state is freed, since the host holds plain addresses into it.
 */
#include "xrefservice/events/change_monitor.h"

#include <boost/make_shared.hpp>

#include "xrefservice/events/dwg_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/host_editor.h"
#include "xrefservice/events/image_reactors.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/datalinks/data_link_manager.h"
#include "host/db/database.h"
#include "host/db/object.h"
#include "host/db/transaction_manager.h"
#include "host/rx/rx_class.h"
#include "xrefservice/hostutil/auto_doc_lock.h"

namespace Events {

namespace {

// A plain pointer on purpose: nothing but Destroy() frees the monitor.
ChangeMonitor* g_instance = nullptr;

// The host database a record's reactors attach to. The host's reactor
// interfaces take databases for change; the map keeps them as the
// constant addresses the host's notifications pass.
KrDbDatabase* Mutable(const KrDbDatabase* database) { return const_cast<KrDbDatabase*>(database); }

// Ends the transaction it started, on every path.
class TransactionScope {
 public:
  // A null database, or one without a transaction manager, makes the scope do nothing, so callers
  // need not test for either.
  explicit TransactionScope(const KrDbDatabase* database)
      : manager_(database != nullptr ? database->transactionManager() : nullptr) {
    if (manager_ != nullptr) manager_->startTransaction();
  }
  // A copy would end the same transaction a second time.
  TransactionScope(TransactionScope const&) = delete;
  TransactionScope& operator=(TransactionScope const&) = delete;
  // Runs during stack unwinding too, so a handler that throws leaves no transaction open: the
  // count is 1 inside the handler and 0 once the exception has left the scope.
  ~TransactionScope() {
    if (manager_ != nullptr) manager_->endTransaction();
  }

 private:
  KrDbTransactionManager* manager_;
};

// Stops watching one object: takes the reactor off it when it can still be
// opened.
template <typename Reactor>
void LetGo(KrDbObjectId id, Reactor& reactor) {
  KrDbObject* object = nullptr;
  // An object that cannot be opened is skipped and the caller still drops its watcher. One that
  // opens must be closed again below, also after a mere read.
  if (krdbOpenObject(object, id, KrDb::kForRead) != Korv::eOk) return;
  reactor.Detach(*object);
  object->close();
}

}  // namespace

// Both are defined here because the header only forward-declares EditorEventReactor, and the
// unique_ptr needs the complete type to free it.
ChangeMonitor::ChangeMonitor() = default;
ChangeMonitor::~ChangeMonitor() = default;

ChangeMonitor& ChangeMonitor::Instance() {
  if (g_instance == nullptr) g_instance = new ChangeMonitor();
  return *g_instance;
}

bool ChangeMonitor::Exists() noexcept { return g_instance != nullptr; }

void ChangeMonitor::Initialize() {
  // Making a second reactor would free the first while the host editor still held its address.
  if (reactor_ != nullptr) return;
  reactor_ = std::make_unique<EditorEventReactor>();
  // Without a host editor the state is made all the same: the monitor then counts as initialized
  // and can watch databases.
  if (KrEditor* const editor = Detail::HostEditor()) {
    editor->addReactor(&reactor_->imageEditor);
    editor->addReactor(reactor_.get());
  }
  krrxBuildClassHierarchy();
}

void ChangeMonitor::Destroy() {
  ChangeMonitor* const monitor = g_instance;
  if (monitor == nullptr) return;
  if (EditorEventReactor* const reactor = monitor->reactor_.get()) {
    // Object reactors go first, while the watchers they belong to still exist; each map is cleared
    // only after its last LetGo.
    for (auto& [id, watcher] : reactor->watchedDefinitions) LetGo(id, *watcher);
    reactor->watchedDefinitions.clear();
    for (auto& [id, watcher] : reactor->watchedDataLinks) LetGo(id, *watcher);
    reactor->watchedDataLinks.clear();
    if (KrEditor* const editor = Detail::HostEditor()) {
      editor->removeReactor(reactor);
      editor->removeReactor(&reactor->imageEditor);
    }
    // Detach leaves the map alone, which keeps this loop valid; StopDwgReactors would erase the
    // entry being visited.
    for (auto& [database, reactors] : reactor->databases) Detach(database, *reactors);
  }
  // Cleared before the delete, so that Exists() is already false while the members are being
  // destroyed.
  g_instance = nullptr;
  delete monitor;
}

void ChangeMonitor::SetEnabler(Service::IEnabler* enabler) {
  if (reactor_ != nullptr) reactor_->enabler = enabler;
}

void ChangeMonitor::StartDwgReactors(const KrDbDatabase* database) {
  if (reactor_ == nullptr || database == nullptr) return;
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const current = manager != nullptr ? manager->curDocument() : nullptr;
  // Attaching reactors is no change of the drawing: nothing for undo.
  Coffra::AutoDocLock const lock(current, false);

  auto& databases = reactor_->databases;
  // The map entry is the only guard against attaching twice: a second start for the same database
  // returns here and keeps the first record.
  if (databases.count(database) != 0) return;
  boost::shared_ptr<DwgReactors> const reactors = boost::make_shared<DwgReactors>(&reactor_->imageEditor);
  // Entered before the scan and the attaching, so Reactors() already finds the record while they
  // run, and a nested start for this database would stop at the check above.
  databases.emplace(database, reactors);

  KrDbDatabase* const target = Mutable(database);
  const KrDbDatabase* const currentDatabase = current != nullptr ? current->database() : nullptr;
  // The enabler is asked about the current document's database, not about the one being started.
  // When it declines, only the scan is left out: the database reactors below are attached either
  // way.
  if (Service::Reports(reactor_->enabler, currentDatabase)) ScanDefinitions(target, true);

  // The flag and the host's reactor list change together, here and in Detach. The other reactors
  // carry no flag and rely on the map check above.
  if (!reactors->image.attached()) {
    target->addReactor(&reactors->image);
    reactors->image.setAttached(true);
  }
  target->addReactor(&reactors->instances);
  target->addReactor(&reactors->dependencies);
  if (KrDbDataLinkManager* const links = target->getDataLinkManager()) links->addReactor(&reactors->dataLinks);
}

// Mirrors the attaching in StartDwgReactors, so a reactor added there needs its removal here. The
// map entry is left to the caller: StopDwgReactors erases it, Destroy() frees it with the rest.
void ChangeMonitor::Detach(const KrDbDatabase* database, DwgReactors& reactors) {
  KrDbDatabase* const target = Mutable(database);
  if (reactors.image.attached()) {
    target->removeReactor(&reactors.image);
    reactors.image.setAttached(false);
  }
  target->removeReactor(&reactors.instances);
  target->removeReactor(&reactors.dependencies);
  if (KrDbDataLinkManager* const links = target->getDataLinkManager()) links->removeReactor(&reactors.dataLinks);
}

void ChangeMonitor::StopDwgReactors(const KrDbDatabase* database) {
  if (reactor_ == nullptr) return;
  auto& databases = reactor_->databases;
  auto const found = databases.find(database);
  if (found == databases.end()) return;
  // Kept until the end: the record may be the one whose reactor is telling
  // us that the database goes.
  boost::shared_ptr<DwgReactors> const reactors = found->second;
  Detach(database, *reactors);
  databases.erase(found);
}

// The shared pointer keeps the record alive after StopDwgReactors, but its reactors are then off
// the database.
boost::shared_ptr<DwgReactors> ChangeMonitor::Reactors(const KrDbDatabase* database) const {
  if (reactor_ == nullptr) return {};
  auto const found = reactor_->databases.find(database);
  return found != reactor_->databases.end() ? found->second : boost::shared_ptr<DwgReactors>();
}

std::size_t ChangeMonitor::WatchedDatabaseCount() const noexcept {
  return reactor_ != nullptr ? reactor_->databases.size() : 0;
}

namespace {
// The document's database, when it is the host's current document.
const KrDbDatabase* CurrentDocumentDatabase(const KrApDocument* document) {
  KrApDocManager const* const manager = krDocManagerPtr();
  if (document == nullptr || manager == nullptr || manager->curDocument() != document) return nullptr;
  return document->database();
}
}  // namespace

void ChangeMonitor::OnDrawingCreated_(const KrApDocument* document) {
  if (const KrDbDatabase* const database = CurrentDocumentDatabase(document)) StartDwgReactors(database);
}

void ChangeMonitor::OnDrawingToBeDestroyed_(const KrApDocument* document) {
  if (const KrDbDatabase* const database = CurrentDocumentDatabase(document)) StopDwgReactors(database);
}

void ChangeMonitor::OnDrawingLoaded_(const KrDbDatabase* database) {
  if (database == nullptr) return;
  // Started before the event, so that DrawingLoaded handlers find the record with its reactors
  // attached. Unloading runs the other way round for the same reason: its handlers still see a
  // watched database.
  StartDwgReactors(database);
  DrawingLoaded.Raise(*database);
}

void ChangeMonitor::OnDrawingUnloaded_(const KrDbDatabase* database) {
  if (database == nullptr) return;
  DrawingUnloaded.Raise(*database);
  StopDwgReactors(database);
}

// These only collect, in call order and without dropping duplicates; no event is raised here.
void ChangeMonitor::DependencyAdded(Attachment::FileData const& record) { reactor_->added.push_back(record); }
void ChangeMonitor::DependencyRemoved(Attachment::FileData const& record) { reactor_->removed.push_back(record); }
void ChangeMonitor::FileUnloaded(Attachment::FileData const& record) { reactor_->unloaded.push_back(record); }
void ChangeMonitor::FileReloaded(Attachment::FileData const& record) { reactor_->reloaded.push_back(record); }

void ChangeMonitor::FileRepathed(Attachment::FileData const& oldRecord, Attachment::FileData const& newRecord) {
  reactor_->repathed.emplace_back(oldRecord, newRecord);
}

void ChangeMonitor::ClearDependencyPairs() {
  reactor_->added.clear();
  reactor_->removed.clear();
  reactor_->repathed.clear();
  reactor_->unloaded.clear();
  reactor_->reloaded.clear();
}

// Covers the ten events that take Records; those with other arguments, such as
// DependencyFilePathsChanged with its pairs, have no kind. A new kind without a case here would be
// dropped silently, as 10 is now.
Event<ChangeMonitor::Records const&>* ChangeMonitor::EventOf(std::int32_t kind) {
  switch (kind) {
    case kDependenciesCreated: return &DependenciesCreated;
    case kInstancesAdded: return &InstancesAdded;
    case kDependenciesRemoved: return &DependenciesRemoved;
    case kInstancesRemoved: return &InstancesRemoved;
    case kDependencyFilesReloaded: return &DependencyFilesReloaded;
    case kDependencyFilesUnloaded: return &DependencyFilesUnloaded;
    case kDependenciesErased: return &DependenciesErased;
    case kDependenciesUnErased: return &DependenciesUnErased;
    case kDependenciesPurged: return &DependenciesPurged;
    case kDependenciesUpdateState: return &DependenciesUpdateState;
    default: return nullptr;
  }
}

void ChangeMonitor::RaiseNotification(PendingNotification const& notification) {
  RaiseNotification(notification.kind, notification.record);
}

void ChangeMonitor::RaiseNotification(std::int32_t kind, Attachment::FileData const& record) {
  Event<Records const&>* const event = EventOf(kind);
  if (event == nullptr) return;
  // One copy of the record: a braced list would copy it twice, and a
  // command's end raises one notification per instance it touched.
  Records one;
  one.push_back(record);
  event->Raise(one);
}

void ChangeMonitor::RaiseNotifications(std::vector<PendingNotification> const& notifications) {
  // The list is walked in place, so it must not change while handlers run. An exception from a
  // handler ends the walk, and the notifications after it are not raised.
  for (PendingNotification const& notification : notifications) RaiseNotification(notification);
}

void ChangeMonitor::RaiseInTransaction(const KrDbDatabase* database, Event<Records const&>& event,
                                       Attachment::FileData const& record) {
  Records const one{record};
  // Declared after the vector and so destroyed before it: the transaction ends first, then the
  // record is freed.
  TransactionScope const transaction(database);
  event.Raise(one);
}

void ChangeMonitor::RaiseNotificationInTransaction(const KrDbDatabase* database,
                                                   PendingNotification const& notification) {
  // The event is looked up first, so an unknown kind does not even start a transaction.
  if (Event<Records const&>* const event = EventOf(notification.kind)) {
    RaiseInTransaction(database, *event, notification.record);
  }
}

// Has to name every event of the class: a new one left out here would keep calling a receiver that
// asked to be removed.
void ChangeMonitor::__RemoveAllEventHandlers(void* receiver) {
  DrawingLoaded.RemoveReceiver(receiver);
  DrawingUnloaded.RemoveReceiver(receiver);
  DependenciesCreated.RemoveReceiver(receiver);
  DependenciesRemoved.RemoveReceiver(receiver);
  DependenciesErased.RemoveReceiver(receiver);
  DependenciesPurged.RemoveReceiver(receiver);
  DependenciesUnErased.RemoveReceiver(receiver);
  DependenciesUpdateState.RemoveReceiver(receiver);
  DependencyFilePathsChanged.RemoveReceiver(receiver);
  DependencyFilesReloaded.RemoveReceiver(receiver);
  DependencyFilesUnloaded.RemoveReceiver(receiver);
  DependenciesRefresh.RemoveReceiver(receiver);
  InstancesAdded.RemoveReceiver(receiver);
  InstancesRemoved.RemoveReceiver(receiver);
  firstHostEdit.RemoveReceiver(receiver);
  saveComplete.RemoveReceiver(receiver);
}

}  // namespace Events
