// What the data-link reactors do with the host's notifications, and the
// watching of data links.

#include "xrefservice/events/data_link_reactors.h"

#include <boost/make_shared.hpp>

#include "host/datalinks/data_link.h"
#include "host/db/object.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/reactor_raise.h"
#include "xrefservice/records/file_type.h"

namespace Events {

namespace {

// Null both when no monitor exists and when it has no editor event reactor; callers take either as
// nothing to do.
EditorEventReactor* Monitoring() {
  return ChangeMonitor::Exists() ? ChangeMonitor::Instance().editorEventReactor() : nullptr;
}

}  // namespace

Attachment::FileData DataLinkRecord(KrDbDataLink const& link) {
  Attachment::FileData record(link.objectId());
  record.SetFileType(ZdxUtil::DataLink::IsDataExtraction(&link) ? Attachment::FileType::DataExtractionLink
                                                                : Attachment::FileType::DataLink);
  return record;
}

void WatchDataLink(KrDbObject& link) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr) return;
  KrDbObjectId const id = link.objectId();
  // Both maps are checked, since the id may already be followed as a definition; a second reactor
  // on one link would report an edit twice.
  if (id.isNull() || monitoring->watchedDefinitions.count(id) != 0 || monitoring->watchedDataLinks.count(id) != 0) {
    return;
  }
  auto const reactor = boost::make_shared<DataLinkObjectReactor>();
  // Entered before Attach, so a nested call for the same id returns at the check above. The map's
  // share keeps the reactor alive after this function ends.
  monitoring->watchedDataLinks.emplace(id, reactor);
  reactor->Attach(link);
}

void StopWatchingDataLink(KrDbObject& link) {
  EditorEventReactor* const monitoring = Monitoring();
  if (monitoring == nullptr) return;
  auto const found = monitoring->watchedDataLinks.find(link.objectId());
  if (found == monitoring->watchedDataLinks.end()) return;
  // This copy keeps the reactor alive once erase drops the map's share, so Detach can still run on
  // it.
  boost::shared_ptr<DataLinkObjectReactor> const reactor = found->second;
  monitoring->watchedDataLinks.erase(found);
  reactor->Detach(link);
}

Korv::ErrorStatus DataLinkObjectReactor::Attach(KrDbObject& object) {
  if (KrDbDataLink const* const link = KrDbDataLink::cast(&object)) {
    // The record is only scratch space for the status call. What counts is the result: it decides
    // whether the first edit is raised as created or as updated.
    Attachment::FileData record = DataLinkRecord(*link);
    known_ = ZdxUtil::DataLink::GetFileStatus(link, record);
  }
  // Undo returns a link that existed before, so its next edit must count as an update even when
  // the status cannot be read.
  if (object.isUndoing()) known_ = true;
  return DbObjectReactor::Attach(object);
}

void DataLinkObjectReactor::cancelled(KrDbObject const* /*object*/) { openedForModify_ = false; }

void DataLinkObjectReactor::openedForModify(KrDbObject const* object) {
  if (KrDbDataLink::cast(object) != nullptr) openedForModify_ = true;
}

// Raises at most once per openedForModify: the flag is cleared before anything is raised, so a
// repeated notification, or one after cancelled, stops at the first check.
void DataLinkObjectReactor::modified(KrDbObject const* object) {
  if (!openedForModify_) return;
  openedForModify_ = false;
  KrDbDataLink const* const link = KrDbDataLink::cast(object);
  if (link == nullptr || object->isUndoing()) return;
  Attachment::FileData record(link->objectId());
  // A link without file data stays unknown, so a later edit can still be the one raised as
  // created.
  if (!ZdxUtil::DataLink::GetFileData(link, record)) return;
  KrDbDatabase const* const database = link->database();
  if (known_) {
    if (database != nullptr) ReactorRaise::InTransaction(database, kDependenciesUpdateState, record);
    return;
  }
  if (database != nullptr) ReactorRaise::InTransaction(database, kDependenciesCreated, record);
  WatchDataLink(*const_cast<KrDbObject*>(object));
  known_ = true;
}

DataLinkManagerReactor::~DataLinkManagerReactor() = default;

void DataLinkManagerReactor::dataLinkAdded(KrDbDataLinkManager* /*manager*/, KrDbObjectId id) { Report(id); }
void DataLinkManagerReactor::dataLinkErased(KrDbDataLinkManager* /*manager*/, KrDbObjectId id) { Report(id); }
void DataLinkManagerReactor::dataLinkModified(KrDbDataLinkManager* /*manager*/, KrDbObjectId id) { Report(id); }

void DataLinkManagerReactor::Report(KrDbObjectId dataLinkId) {
  if (!ChangeMonitor::Exists()) return;
  KrDbDataLink* link = nullptr;
  if (krdbOpenObject(link, dataLinkId, KrDb::kForRead) != Korv::eOk) return;
  Attachment::FileData record(dataLinkId);
  // The result is not checked: a link that gives no file data is still raised, identified by its
  // id.
  ZdxUtil::DataLink::GetFileData(link, record);
  if (KrDbDatabase const* const database = link->database()) {
    // Closed on every path, a handler's exception included.
    struct Closer {
      KrDbDataLink* link;
      ~Closer() { link->close(); }
    } const closer{link};
    ReactorRaise::InTransaction(database, kDependenciesUpdateState, record);
    return;
  }
  link->close();
}

}  // namespace Events
