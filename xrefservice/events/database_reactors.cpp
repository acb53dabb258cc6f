// What the reference-instance and data-link dependency reactors do with the
// host's appended and erased notifications.

#include "xrefservice/events/database_reactors.h"

#include <algorithm>
#include <optional>

#include "host/datalinks/data_link.h"
#include "host/db/block_reference.h"
#include "host/db/block_table_record.h"
#include "host/db/object.h"
#include "host/xref/xref_operations.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/reactor_raise.h"
#include "xrefservice/events/readable_object.h"
#include "xrefservice/records/file_type.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/xref_path.h"

namespace Events {

namespace {

// The monitoring's state when it reports on the database; null otherwise.
EditorEventReactor* Reporting(const KrDbDatabase* database) {
  EditorEventReactor* const monitoring =
      ChangeMonitor::Exists() ? ChangeMonitor::Instance().editorEventReactor() : nullptr;
  // The enabler is asked at every notification, so replacing it while a database is watched takes
  // effect from the next one.
  if (monitoring == nullptr || !Service::Reports(monitoring->enabler, database)) return nullptr;
  return monitoring;
}

// The reference record of an attached drawing's block table record: id,
// file type, full path as the host drawing sees it, block name.
Attachment::FileData ReferenceRecord(const KrDbDatabase& database, KrDbBlockTableRecord const& record) {
  Attachment::FileData data(record.objectId());
  data.SetFileType(Attachment::FileType::Xref);
  // The path is worked out against the host database passed in, so the same attached drawing can
  // give another path under another host.
  data.SetFullFileName(ZdxUtil::GetXrefPath(database, record.objectId(), true));
  data.SetDisplayName(ZdxUtil::BlockTableRecord::Name(&record));
  return data;
}

// The record of the attached drawing behind a block table record id; none
// when it does not open or is no external reference.
std::optional<Attachment::FileData> ReferenceRecord(const KrDbDatabase& database, KrDbObjectId blockId,
                                                    bool openErased) {
  KrDbBlockTableRecord* block = nullptr;
  // With openErased set, a block that is already erased can still be described, which the erasure
  // handler relies on.
  if (krdbOpenObject(block, blockId, KrDb::kForRead, openErased) != Korv::eOk) return std::nullopt;
  std::optional<Attachment::FileData> record;
  if (block->isFromExternalReference()) record = ReferenceRecord(database, *block);
  block->close();
  return record;
}

// Compares block ids, not instances: two pasted instances of one drawing count as the same entry.
bool Pasted(EditorEventReactor const& monitoring, KrDbObjectId blockId) {
  return std::any_of(monitoring.pasted.begin(), monitoring.pasted.end(),
                     [&](Attachment::FileData const& record) { return record.KrdbObjectId() == blockId; });
}

}  // namespace

void XrefInstanceReactor::objectAppended(KrDbDatabase const* database, KrDbObject const* object) {
  EditorEventReactor* const monitoring = Reporting(database);
  if (monitoring == nullptr || monitoring->bindFlag || database == nullptr) return;
  // A paste is handled even while changes are being collected; outside a paste, collecting ends
  // the work here.
  bool const pasting = monitoring->pasteFlag != 0;
  // A reference subcommand is running: it reports its own changes.
  if (!pasting && monitoring->Collecting()) return;
  KrDbBlockReference const* const instance = KrDbBlockReference::cast(object);
  if (instance == nullptr) return;
  KrDbObjectId const blockId = instance->blockTableRecord();
  if (krdbIsComparedReference(blockId) || krdbiSkipDisplayForTrace(blockId)) return;
  // One record per drawing is enough for a paste: three pasted instances of one site plan leave a
  // single entry in the pasted list.
  if (pasting && Pasted(*monitoring, blockId)) return;
  std::optional<Attachment::FileData> const record = ReferenceRecord(*database, blockId, false);
  if (!record) return;
  // During a paste the record is only stored; otherwise it is raised at once as an update of the
  // attached drawing, because a new instance does not create the dependency itself.
  if (pasting) {
    monitoring->pasted.push_back(*record);
  } else {
    ReactorRaise::InTransaction(database, kDependenciesUpdateState, *record);
  }
}

void XrefInstanceReactor::objectErased(KrDbDatabase const* database, KrDbObject const* object, bool erased) {
  EditorEventReactor* const monitoring = Reporting(database);
  // Besides the flags, a list of pasted records that has not been emptied yet also stops
  // collection, so erasures that belong to a paste are not queued as changes of their own.
  if (monitoring == nullptr || monitoring->bindFlag || database == nullptr || monitoring->pasteFlag != 0 ||
      monitoring->Collecting() || !monitoring->pasted.empty() || object == nullptr) {
    return;
  }
  KrDbDatabase* const where = const_cast<KrDbDatabase*>(database);
  if (KrDbBlockReference const* const instance = KrDbBlockReference::cast(object)) {
    // Opened even if erased, because the block may have gone together with its instance. No record
    // means it is not an external reference, and nothing is queued.
    if (auto record = ReferenceRecord(*database, instance->blockTableRecord(), true)) {
      // Un-erasing comes through here too, with erased false. The undo state is stored with the
      // change because the object is no longer at hand when the queue is judged.
      monitoring->pendingChanges.push_back(PendingChange{std::move(*record), where, erased, object->isUndoing()});
    }
    return;
  }
  if (KrDbBlockTableRecord const* const block = KrDbBlockTableRecord::cast(object)) {
    // Unlike an instance, a block erased or restored by undo is not queued at all, which is why
    // the last field is plainly false.
    if (block->isFromExternalReference() && !object->isUndoing()) {
      monitoring->pendingChanges.push_back(PendingChange{ReferenceRecord(*database, *block), where, erased, false});
    }
  }
}

void DbDependencyReactor::objectAppended(KrDbDatabase const* database, KrDbObject const* object) {
  EditorEventReactor* const monitoring = Reporting(database);
  KrDbDataLink const* const link = KrDbDataLink::cast(object);
  if (monitoring == nullptr || database == nullptr || link == nullptr) return;
  KrDbObjectId const id = link->objectId();
  // A link that is already watched was dealt with earlier; going on would raise its creation a
  // second time.
  if (monitoring->watchedDefinitions.count(id) != 0 || monitoring->watchedDataLinks.count(id) != 0) return;
  if (!ZdxUtil::DataLink::IsIncludedDataLink(link)) return;
  Attachment::FileData record(id);
  // Without file data no creation is raised here, but the link is watched all the same, and
  // DataLinkObjectReactor::modified raises it at the first edit that gives data.
  if (ZdxUtil::DataLink::GetFileData(link, record)) {
    ReactorRaise::InTransaction(database, kDependenciesCreated, record);
  }
  WatchDataLink(*const_cast<KrDbObject*>(object));
}

void DbDependencyReactor::objectErased(KrDbDatabase const* database, KrDbObject const* told, bool erased) {
  EditorEventReactor* const monitoring = Reporting(database);
  // The cast on the object as told is a cheap filter that spares other erased objects the work of
  // getting a readable one.
  if (monitoring == nullptr || database == nullptr || KrDbDataLink::cast(told) == nullptr) return;
  ReadableObject const readable(told);
  // From here the link is read through this pointer, which the cast below checks; only the undo
  // state is still asked of the object as told.
  KrDbObject const* const object = readable.get();
  KrDbDataLink const* const link = KrDbDataLink::cast(object);
  if (link == nullptr || !ZdxUtil::DataLink::IsIncludedDataLink(link)) return;
  KrDbObject& target = *const_cast<KrDbObject*>(object);
  // An erasure taken back only resumes the watch and raises nothing from here.
  if (!erased) {
    WatchDataLink(target);
    return;
  }
  // Undo can erase a link by taking back its creation. No removal is raised then, but the reactor
  // must still come off below.
  if (!told->isUndoing()) {
    ReactorRaise::InTransaction(database, kDependenciesRemoved, DataLinkRecord(*link));
  }
  StopWatchingDataLink(target);
}

}  // namespace Events
