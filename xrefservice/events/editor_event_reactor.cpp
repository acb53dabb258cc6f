// The editor event reactor's notifications: each reference subcommand
// collects what its steps tell into the lists and raises the events at its
// end; a command's erasures are judged when it ends; saves and the
// reference subcommands keep the document's term-xref map in step.

#include "xrefservice/events/editor_event_reactor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object.h"
#include "host/platform/modules.h"
#include "host/util/exceptions.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_operations.h"
#include "xrefservice/drawingfiles/drawing_files.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/image_reactors.h"
#include "xrefservice/events/ref_edit_source.h"
#include "xrefservice/hostutil/auto_push_pop_dbmod.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/instances.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/xref_lookup.h"
#include "xrefservice/references/xref_path.h"
#include "xrefservice/references/xref_state.h"
#include "xrefservice/request/attachment_name.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/local_status.h"
#include "xrefservice/state/document_queries.h"
#include "xrefservice/termmap/term_xref_map.h"

namespace Events {
namespace {

using Attachment::FileData;
using Attachment::FileType;
using exkr_service::CDocData;

ChangeMonitor& Monitor() { return ChangeMonitor::Instance(); }

// Gives null when there is no document manager or no database, so callers test the result before
// they use it.
KrApDocument* DocumentOf(const KrDbDatabase* database) {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr && database != nullptr ? manager->document(database) : nullptr;
}

KrApDocument* CurrentDocument() {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}

// Ignores case but normalises nothing: C:\A.dwg and c:\a.DWG are the same file, while a relative
// spelling of that path is a different one.
bool SameFile(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

bool IsAutoSaveName(const wchar_t* name) { return ZdxUtil::IsAutoSave(name); }

// Exact, case-sensitive: "undo" typed in lower case reaches the host as a
// command of that name only when it is not the host's own.
bool IsUndoOrRedo(std::wstring const& name) {
  return name == L"UNDO" || name == L"U" || name == L"REDO" || name == L"MREDO";
}
bool IsPaste(std::wstring const& name) {
  return name == L"PASTECLIP" || name == L"PASTEBLOCK" || name == L"PASTEORIG";
}

// A null document is passed over, so the command handlers can hand in CurrentDocument() untested.
void SetFlag(KrApDocument* document, int flag, bool value) {
  if (document != nullptr) CDocData::docData(*document).SetFlag(flag, value);
}

// Sets id and type only. Callers that need a path or a name fill them in afterwards, through
// NameRecords or by hand.
FileData XrefRecord(KrDbObjectId id) {
  FileData record(id);
  record.SetFileType(FileType::Xref);
  return record;
}

// Names reference records as every record of the system is named: the
// file name and type request, then the attachment-name request. Without a
// document (a drawing loaded for another), from the block itself.
void NameRecords(KrDbDatabase const& database, std::vector<FileData>& records) {
  if (KrApDocument* const document = DocumentOf(&database)) {
    Request::FilenameAndType(*document, records);
    Request::AttachmentName(*document, records);
    return;
  }
  for (FileData& record : records) {
    KrDbObjectId const id = record.GetFileDataInfo().objectId;
    if (id.isNull()) continue;
    // Only empty fields are filled, so a path or name the caller has already set survives.
    if (record.FullFileName().empty()) record.SetFullFileName(ZdxUtil::GetXrefPath(database, id, true));
    if (record.DisplayName().empty()) record.SetDisplayName(ZdxUtil::BlockTableRecord::Name(id, true));
  }
}

// NameRecords works on a list, so the record is copied into a list of one, named there and copied
// back. If naming throws, the caller's record is unchanged.
void NameRecord(KrDbDatabase const& database, FileData& record) {
  std::vector<FileData> one{record};
  NameRecords(database, one);
  record = one.front();
}

// The drawing's own record: its path, its file name as display name.
FileData DrawingRecord(std::wstring const& path) {
  FileData record(path);
  record.SetFileType(FileType::ActiveDwg);
  record.SetDisplayName(Util::Path::GetFileName(path));
  return record;
}

// The document's term-xref map, open for write while the object lives. A
// document without a map, or with one that is erased, gives none.
class OpenTermMap {
 public:
  // Callers must tell two failures apart. With Present() false there is no map to keep in step and
  // they carry on. With Present() true but the object itself false, the map exists and would not
  // open: saveComplete and detachItem then give up their report.
  explicit OpenTermMap(KrApDocument const& document) {
    KrDbObjectId const id = CDocData::docData(document).TermXrefMapId();
    present_ = !id.isNull() && !id.isErased();
    // A failed open leaves null, so the destructor closes only a map that this object opened.
    if (present_ && krdbOpenObject(map_, id, KrDb::kForWrite) != Korv::eOk) map_ = nullptr;
  }
  OpenTermMap(OpenTermMap const&) = delete;
  OpenTermMap& operator=(OpenTermMap const&) = delete;
  ~OpenTermMap() {
    if (map_ != nullptr) map_->close();
  }
  // The document has a map that is not erased.
  bool Present() const noexcept { return present_; }
  // The map, when it could be opened.
  ExKrTermXrefMap* operator->() const noexcept { return map_; }
  explicit operator bool() const noexcept { return map_ != nullptr; }

 private:
  bool present_ = false;
  ExKrTermXrefMap* map_ = nullptr;
};

// The document checksum of the per-document data, refreshed from the
// local status of the document's own file. Only when the repository client
// library is in the process (looked up once): without it there is no
// checksum to keep.
void RefreshDocumentCheckSum(KrApDocument& document) {
  // The answer is fixed at the first call: a library loaded later in the session is not noticed.
  static bool const repositoryClient = GetModuleHandleW(L"Conduvex.Common.SharedLib.dll") != nullptr;
  if (!repositoryClient) return;
  FileData record = FileData::kActiveDwg;
  Request::LocalStatus(document, record);
  CDocData::docData(document).SetDocumentCheckSum(record.LocalCheckSum());
}

}  // namespace

bool EditorEventReactor::Enabled(const KrDbDatabase* database) const { return Reports(enabler, database); }

// ---- saves -----------------------------------------------------------------

void EditorEventReactor::beginSave(KrDbDatabase* database, const wchar_t* fileName) {
  // Autosaves, wblock files and databases other than the current document's own leave
  // rememberedRecord as it was.
  if (fileName == nullptr || IsAutoSaveName(fileName) || ZdxUtil::IsWblockFile(fileName)) return;
  KrApDocument* const document = CurrentDocument();
  if (document == nullptr || database == nullptr || document->database() != database) return;
  // The path the drawing has before the save is kept here. saveComplete compares it with the path
  // written, which is how a save under a new name is told from a plain save.
  rememberedRecord = FileData::kActiveDwg;
  std::wstring const path = ZdxUtil::GetDatabasePath(*database);
  if (!path.empty()) rememberedRecord.SetFullFileName(path);
}

void EditorEventReactor::saveComplete(KrDbDatabase* database, const wchar_t* fileName) {
  KrApDocument* const document = DocumentOf(database);
  if (document == nullptr || fileName == nullptr) return;
  // The document must bear the saved name by now. A copy written to some other file fails this
  // test and changes nothing.
  if (!SameFile(document->fileName(), fileName) || IsAutoSaveName(fileName)) return;
  if (ZdxUtil::IsSaveToTemp(database, fileName) || document->database() != database) return;

  ChangeMonitor& monitor = Monitor();
  FileData const saved = DrawingRecord(fileName);
  // With C:\a.dwg remembered and C:\b.dwg saved the paths differ, and the two records are reported
  // as a path change. A remembered record without an absolute path counts as a change too, because
  // the first half of the test fails.
  bool const samePath = rememberedRecord.AbsoluteFilePathExists() &&
                        rememberedRecord.AbsoluteFilePath() == saved.AbsoluteFilePath();
  if (!samePath) {
    FileData old = rememberedRecord;
    if (old.DisplayName().empty() && !old.FullFileName().empty()) {
      old.SetDisplayName(Util::Path::GetFileName(old.FullFileName()));
    }
    monitor.FileRepathed(old, saved);
    monitor.DependencyFilePathsChanged.Raise(repathed);
  }
  RefreshDocumentCheckSum(*document);
  // Comes after the raise above, as the pairs collected by FileRepathed are what that event hands
  // out.
  monitor.ClearDependencyPairs();
  rememberedRecord = FileData::kNull;

  // Writing to the map is bookkeeping: the modified state is put back afterwards, so that a
  // drawing just saved does not look changed.
  KrxUtil::AutoPushPopDBMOD const keepModified(*document);
  {
    // The inner block closes the map before the event below is raised, so handlers do not run
    // while it is still open for write.
    OpenTermMap const map(*document);
    // A map that is there but cannot be written: the save is not reported,
    // as the map would no longer match the drawing's name.
    if (map.Present() && !map) return;
    if (map) map->UpdateMapWithSavedHostName(fileName);
  }
  // Reached only when the document has no map or the map has been given the new host name.
  monitor.saveComplete.Raise(database, fileName);
}

void EditorEventReactor::abortSave(KrDbDatabase* database) {
  KrApDocument* const document = DocumentOf(database);
  if (document == nullptr) return;
  CDocData::docData(*document).SetFlag(4, false);
  Monitor().ClearDependencyPairs();
  // The save did not happen, so the path kept by beginSave is dropped and cannot be compared with
  // a later save.
  rememberedRecord = FileData::kNull;
}

// ---- attach ----------------------------------------------------------------

void EditorEventReactor::attachBegins(KrDbDatabase* target, const wchar_t* /*fileName*/, KrDbDatabase* attached) {
  if (target == nullptr || attached == nullptr || krdbiIsTraceAttachInProgress()) return;
  const wchar_t* const read = krdbOriginalXrefFullPathFor(attached);
  // Outlives this call: attachOver and attachTerminator use it as the xref's name in the map. It
  // is set before the document is looked up, so a target without a document replaces it as well.
  attachPath = read != nullptr ? read : L"";
  KrApDocument* const document = DocumentOf(target);
  if (document == nullptr) return;
  KrxUtil::AutoPushPopDBMOD const keepModified(*document);
  OpenTermMap const map(*document);
  if (map) {
    // The map is keyed by parent path and xref path, the same two names that attachTerminator
    // passes when it adds an entry.
    map->ClearMapByParAndXrefName(ZdxUtil::GetDatabasePath(*target), attachPath);
  } else if (!map.Present()) {
    // Only a document with no map at all gets here. A map that exists but could not be opened
    // falls through both branches.
    CDocData::docData(*document).setUpUndo();
  }
}

void EditorEventReactor::attachOver(KrDbDatabase* target) {
  if (target == nullptr || krdbiIsTraceAttachInProgress()) return;
  KrApDocument* const document = DocumentOf(target);
  if (document == nullptr) return;
  KrxUtil::AutoPushPopDBMOD const keepModified(*document);
  OpenTermMap const map(*document);
  if (map) map->ClearMapByParAndXrefName(ZdxUtil::GetDatabasePath(*target), attachPath);
}

void EditorEventReactor::attachTerminator(KrDbObjectId block) {
  KrDbDatabase* const database = block.database();
  if (database == nullptr) return;
  std::wstring const fileName = ZdxUtil::GetDatabasePath(*database);
  KrApDocument* const document = DocumentOf(database);
  // Of all attached blocks, only the one the host names as the terminator of its own database goes
  // into the map.
  if (block != krdbiGetTerminatorBlockId(database) || document == nullptr) return;
  // When the attached path is the document's own, parent and xref would be the same file, so no
  // entry is made.
  if (std::wstring(document->fileName()) == attachPath) return;
  KrxUtil::AutoPushPopDBMOD const keepModified(*document);
  OpenTermMap const map(*document);
  if (map) map->AddToMap(fileName, attachPath);
}

void EditorEventReactor::attachItem(KrDbDatabase* host, int activity, const wchar_t* path) {
  ReferenceItem(host, activity, path);
}

void EditorEventReactor::overlayItem(KrDbDatabase* host, int activity, const wchar_t* path) {
  ReferenceItem(host, activity, path);
}

// Attach and overlay run through the same steps. Changed items gather in added, the ids noted by
// referenceSubcommandStarts wait in attachIds, and the end step merges both in AttachQueue and
// raises the result. An abort drops both without an event.
void EditorEventReactor::ReferenceItem(KrDbDatabase* host, int activity, const wchar_t* path) {
  if (host == nullptr || !Enabled(host) || krdbiIsTraceAttachInProgress()) return;
  ChangeMonitor& monitor = Monitor();
  switch (activity) {
    case KrEd::kXrefBegins:
      // The host names the blocks of the subcommand before it begins: the
      // attach id list is kept (it is emptied when the subcommand ends).
      monitor.ClearDependencyPairs();
      return;
    case KrEd::kXrefAborted:
      monitor.ClearDependencyPairs();
      attachIds.clear();
      return;
    case KrEd::kXrefItemChanged: {
      // The first item of a subcommand is the one recorded.
      if (!added.empty() || path == nullptr) return;
      KrDbObjectId const id = ZdxUtil::GetXrefObjectId(*host, path);
      // A compared reference is not reported as a dependency. The null test comes first because a
      // path not found in the host has no id to ask about.
      if (!id.isNull() && krdbIsComparedReference(id)) return;
      // A path without a reference in the host still gives a record, but with a null id, and
      // AttachQueue puts no created entry in the queue for it.
      FileData record(std::wstring{path});
      record.SetFileType(FileType::Xref);
      record.SetKrdbObjectId(id);
      monitor.DependencyAdded(record);
      return;
    }
    case KrEd::kXrefEnded: {
      KrApDocument* const document = DocumentOf(host);
      if (document == nullptr) return;
      if (document->database() == host) {
        // Naming must come first: AttachQueue pairs blocks with these records by their absolute
        // paths.
        NameRecords(*host, added);
        monitor.RaiseNotifications(AttachQueue(*host));
      }
      monitor.ClearDependencyPairs();
      // referenceSubcommandStarts fills this list only when it is empty, so ids left here would
      // keep out those of the next subcommand.
      attachIds.clear();
      return;
    }
    default: return;
  }
}

// Each added record first counts as a new dependency, then the block ids correct that by their
// instance counts. For a reference attached a second time, count is 2: its created entry is
// withdrawn and kInstancesAdded takes its place. With a count of 1 the created entry stands.
std::vector<PendingNotification> EditorEventReactor::AttachQueue(KrDbDatabase const& host) const {
  std::vector<PendingNotification> queue;
  for (FileData const& record : added) {
    if (!record.GetFileDataInfo().objectId.isNull()) queue.push_back({record, kDependenciesCreated});
  }
  for (KrDbObjectId const id : attachIds) {
    KrDbBlockTableRecord* block = nullptr;
    // A block that cannot be opened is passed over; entries already queued for added records stay.
    if (krdbOpenObject(block, id, KrDb::kForRead) != Korv::eOk) continue;
    // The name is copied out before the close, as the block pointer must not be used after it.
    std::wstring const name = block->name();
    block->close();
    std::wstring const path = ZdxUtil::GetXrefPath(host, id, false);
    auto const matching = std::find_if(added.begin(), added.end(), [&](FileData const& record) {
      std::wstring const absolute = record.AbsoluteFilePathExists() ? record.AbsoluteFilePath().str() : L"";
      return Util::Order(absolute, path, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
    });
    FileData record = XrefRecord(id);
    record.SetFullFileName(path);
    record.SetDisplayName(name);
    std::int32_t outside = 0;
    std::int32_t const count = ZdxUtil::BlockTableRecord::Instances(id, host, outside, true, false);
    if (matching != added.end()) {
      // With one instance or none the block has nothing to add, and an entry queued for the
      // matching record stays as it is.
      if (count <= 1) continue;
      KrDbObjectId const matchingId = matching->GetFileDataInfo().objectId;
      std::erase_if(queue, [&](PendingNotification const& entry) {
        return entry.kind == kDependenciesCreated && entry.record.GetFileDataInfo().objectId == matchingId;
      });
      queue.push_back({record, kInstancesAdded});
    } else {
      // No added record has this path, so the counts alone decide. A count of 2 gives
      // kInstancesAdded, and so does 1 with outside at -1. A count of 1 with outside at 0, or a
      // count of 0, gives kDependenciesCreated.
      bool const more = count > 1 || (count == 1 && outside < 0);
      queue.push_back({record, more ? kInstancesAdded : kDependenciesCreated});
    }
  }
  return queue;
}

// ---- bind, detach, path, reload, unload --------------------------------------

void EditorEventReactor::bindItem(KrDbDatabase* host, int activity, KrDbObjectId block) {
  if (!Enabled(host) || krdbiIsTraceAttachInProgress()) return;
  ChangeMonitor& monitor = Monitor();
  switch (activity) {
    case KrEd::kXrefBegins:
      monitor.ClearDependencyPairs();
      bindFlag = false;
      return;
    case KrEd::kXrefItemWillChange: {
      KrApDocument* const document = DocumentOf(host);
      if (document == nullptr || host == nullptr) return;
      // An ApplicationException leaves just this reference unrecorded. It does not reach the host,
      // and the remaining items are still collected.
      try {
        // Recorded before the item changes, while the block still has its name and path as a
        // reference.
        FileData record = XrefRecord(block);
        NameRecord(*host, record);
        std::int32_t outside = 0;
        std::int32_t const count = ZdxUtil::BlockTableRecord::Instances(block, *host, outside, false, false);
        // A nested reference that has instances is not reported as removed. When both counts are 0
        // the reference is recorded without asking whether it is nested.
        if ((count != 0 || outside != 0) && ZdxUtil::Xref::IsNested(*host, record)) return;
        monitor.DependencyRemoved(record);
      } catch (Util::Exceptions::ApplicationException const&) {
      }
      return;
    }
    case KrEd::kXrefEnded:
      bindFlag = false;
      // One event covers all references bound by the subcommand. It has to precede
      // ClearDependencyPairs, which ends the collection.
      if (!removed.empty()) monitor.DependenciesRemoved.Raise(removed);
      rememberedRecord = FileData::kNull;
      monitor.ClearDependencyPairs();
      return;
    // Stays up until the subcommand ends or aborts, or another bind begins.
    case KrEd::kXrefBinding: bindFlag = true; return;
    case KrEd::kXrefAborted:
      bindFlag = false;
      rememberedRecord = FileData::kNull;
      monitor.ClearDependencyPairs();
      return;
    default: return;
  }
}

void EditorEventReactor::detachItem(KrDbDatabase* host, int activity, KrDbObjectId block) {
  KrApDocument* const document = DocumentOf(host);
  if (document == nullptr || krdbiIsTraceAttachInProgress()) return;
  if (CDocData::docData(*document).Flag(3) || !Enabled(host)) return;
  ChangeMonitor& monitor = Monitor();
  switch (activity) {
    // Collects the blocks that the host reports as really changed; the end step measures the list
    // of requested detaches against them.
    case KrEd::kXrefItemChanged: detachIds.push_back(block); return;
    case KrEd::kXrefEnded: {
      // The records made when the subcommand started cover the blocks asked for, and this cuts
      // them down to those detached. If A and B were asked for and only A changed, B is dropped.
      // If C changed without being asked for, the loop below adds it.
      std::erase_if(removed, [&](FileData const& record) {
        return std::find(detachIds.begin(), detachIds.end(), record.GetFileDataInfo().objectId) == detachIds.end();
      });
      for (KrDbObjectId const id : detachIds) {
        bool const carried = std::any_of(removed.begin(), removed.end(), [&](FileData const& record) {
          return record.GetFileDataInfo().objectId == id;
        });
        if (carried) continue;
        FileData record = XrefRecord(id);
        // The path is needed even for a late record, since the map is cleared by parent and xref
        // path.
        record.SetFullFileName(ZdxUtil::GetXrefPath(*document->database(), id, true));
        removed.push_back(record);
      }
      KrxUtil::AutoPushPopDBMOD const keepModified(*document);
      {
        OpenTermMap const map(*document);
        // The map could not follow the detach: nothing is reported. What
        // was collected goes, so that it neither joins the next detach nor
        // keeps the instance reactor quiet.
        if (map.Present() && !map) {
          monitor.ClearDependencyPairs();
          detachIds.clear();
          return;
        }
        if (map) {
          // Runs only once the list is complete, so that references added by the loop above lose
          // their map entries too.
          std::wstring const parent = ZdxUtil::GetDatabasePath(*host);
          for (FileData const& record : removed) map->ClearMapByParAndXrefName(parent, record.FullFileName());
        }
      }
      // The map is closed again by now, and handlers hear of the detach only after it has been
      // brought in step.
      if (!removed.empty()) monitor.DependenciesRemoved.Raise(removed);
      monitor.ClearDependencyPairs();
      detachIds.clear();
      return;
    }
    case KrEd::kXrefAborted:
      monitor.ClearDependencyPairs();
      detachIds.clear();
      return;
    default: return;
  }
}

void EditorEventReactor::pathItem(int activity, KrDbObjectId block, const wchar_t* newPath) {
  KrApDocument* const current = CurrentDocument();
  // The notification carries no host database, so the current document's is used to decide whether
  // to report. The will-change step finds its document from the block instead.
  if (!Enabled(current != nullptr ? current->database() : nullptr) || krdbiIsTraceAttachInProgress()) return;
  ChangeMonitor& monitor = Monitor();
  switch (activity) {
    case KrEd::kXrefBegins:
    case KrEd::kXrefAborted: monitor.ClearDependencyPairs(); return;
    case KrEd::kXrefItemWillChange: {
      KrApDocument* const document = DocumentOf(block.database());
      if (document == nullptr) return;
      // Keeps the old path and name for the changed step, when the block may already carry the new
      // path. Each changed item relies on its own will-change step having come before it.
      rememberedRecord = XrefRecord(block);
      rememberedRecord.SetFullFileName(ZdxUtil::GetXrefPath(*document->database(), block, false));
      rememberedRecord.SetDisplayName(ZdxUtil::BlockTableRecord::Name(block, true));
      return;
    }
    case KrEd::kXrefItemChanged: {
      FileData record = FileData::kNull;
      record.SetKrdbObjectId(block);
      record.SetFileType(FileType::Xref);
      // A new path does not rename the block, so the old display name serves for both halves of
      // the pair.
      record.SetDisplayName(rememberedRecord.DisplayName());
      std::wstring const path = newPath != nullptr ? newPath : L"";
      // Only a URL or a rooted path is taken as a full name. C:\refs\a.dwg is set, while
      // ..\refs\a.dwg is not, and the record then identifies the reference by its id.
      if (ZdxUtil::IsPathURL(path) || Util::Path::IsPathRooted(path)) record.SetFullFileName(path);
      monitor.FileRepathed(rememberedRecord, record);
      // Emptied after each item, so that the next one is not paired with this item's old path.
      rememberedRecord = FileData::kNull;
      return;
    }
    case KrEd::kXrefEnded:
      if (!repathed.empty()) monitor.DependencyFilePathsChanged.Raise(repathed);
      monitor.ClearDependencyPairs();
      return;
    default: return;
  }
}

void EditorEventReactor::reloadItem(KrDbDatabase* host, int activity, KrDbObjectId block) {
  if (!Enabled(host) || krdbiIsTraceAttachInProgress()) return;
  ChangeMonitor& monitor = Monitor();
  switch (activity) {
    case KrEd::kXrefBegins: monitor.ClearDependencyPairs(); return;
    case KrEd::kXrefItemWillChange: monitor.FileReloaded(XrefRecord(block)); return;
    case KrEd::kXrefEnded: {
      if (DocumentOf(host) == nullptr) return;
      // Unlike a detach, a reload leaves its blocks in place, so naming can wait for the end and
      // reads what the reload left.
      NameRecords(*host, reloaded);
      if (!reloaded.empty()) monitor.DependencyFilesReloaded.Raise(reloaded);
      // Definitions the reload brought in are watched from now on.
      ScanDefinitions(host, true);
      monitor.ClearDependencyPairs();
      return;
    }
    default: return;
  }
}

void EditorEventReactor::unloadItem(KrDbDatabase* host, int activity, KrDbObjectId /*block*/) {
  if (!Enabled(host) || krdbiIsTraceAttachInProgress()) return;
  ChangeMonitor& monitor = Monitor();
  // The records were collected and named when the subcommand started, so only its end and its
  // abort matter here.
  switch (activity) {
    case KrEd::kXrefEnded:
      if (!unloaded.empty()) monitor.DependencyFilesUnloaded.Raise(unloaded);
      monitor.ClearDependencyPairs();
      return;
    case KrEd::kXrefAborted: monitor.ClearDependencyPairs(); return;
    default: return;
  }
}

void EditorEventReactor::referenceSubcommandStarts(int subcommand, KrDbObjectIdArray const& blocks) {
  // The items of a declined drawing are not handled: what was collected
  // here would never be raised nor cleared, and would silence the instance
  // reactor and join the next subcommand's events.
  KrApDocument* const current = CurrentDocument();
  if (!Enabled(current != nullptr ? current->database() : nullptr)) return;
  switch (subcommand) {
    case KrEd::kXrefAttach:
    case KrEd::kXrefOverlay:
      // A list still held is kept, so the first start supplies the ids until ReferenceItem empties
      // the list at the end or on an abort.
      if (attachIds.empty()) attachIds.assign(blocks.begin(), blocks.end());
      return;
    case KrEd::kXrefDetach:
    case KrEd::kXrefUnload: {
      // Named now: once the host has removed the references their names
      // are gone.
      std::vector<FileData>& list = subcommand == KrEd::kXrefDetach ? removed : unloaded;
      for (KrDbObjectId const id : blocks) list.push_back(XrefRecord(id));
      // Without a current document the records stay collected, but unnamed.
      if (current == nullptr) return;
      // A failure to name is swallowed: the list has been filled by now, and detachItem matches
      // its records by id alone.
      try {
        NameRecords(*current->database(), list);
      } catch (Util::Exceptions::ApplicationException const&) {
      }
      return;
    }
    default: return;
  }
}

// ---- commands --------------------------------------------------------------

void EditorEventReactor::commandWillStart(const wchar_t* commandName) {
  // Changes are judged per command, so leftovers of an earlier one must not be counted as this
  // command's work.
  pendingChanges.clear();
  std::wstring const name = commandName != nullptr ? commandName : L"";
  if (IsUndoOrRedo(name)) SetFlag(CurrentDocument(), CDocData::kFlagUndoRedo, true);
  if (IsPaste(name)) {
    // Emptied before the flag goes up, so that the list holds the records of this paste only. The
    // flag stays up until commandEnded or commandFailed lowers it.
    pasted.clear();
    pasteFlag = 1;
  }
}

// The kind follows from the state after the command, so this is called at the command's end and
// not while changes are still being made. Here count is the number of instances the reference has
// at that point.
PendingNotification EditorEventReactor::Judge(PendingChange const& change, std::int32_t count) const {
  KrDbObjectId const id = change.record.GetFileDataInfo().objectId;
  if (!change.erased) return {change.record, count == 1 ? kDependenciesUnErased : kDependenciesCreated};
  // If 2 instances of an erased reference remain, the reference lives on and only instances were
  // removed. At 0 the definition decides: erased itself, it counts as purged, otherwise as erased.
  if (count != 0) return {change.record, kInstancesRemoved};
  bool const gone = id.isErased() || id.isEffectivelyErased();
  return {change.record, gone ? kDependenciesPurged : kDependenciesErased};
}

void EditorEventReactor::commandEnded(const wchar_t* commandName) {
  if (commandName == nullptr) return;
  std::wstring const name = commandName;
  ChangeMonitor& monitor = Monitor();

  if (IsPaste(name)) {
    std::vector<PendingNotification> queue;
    // Counted once per database: a paste may bring thousands of references.
    std::map<const KrDbDatabase*, ZdxUtil::BlockTableRecord::InstanceCounts> counts;
    for (FileData const& record : pasted) {
      KrDbObjectId const id = record.GetFileDataInfo().objectId;
      if (id.isNull() || id.database() == nullptr) continue;
      auto found = counts.find(id.database());
      // Built when a database is first met and then reused: 1000 pasted references in one database
      // need a single count.
      if (found == counts.end()) found = counts.try_emplace(id.database(), *id.database(), false, true).first;
      std::int32_t outside = 0;
      std::int32_t const count = found->second.Of(id, outside);
      // A count of 1 means that the pasted instance is the only one, so the reference is new to
      // the drawing. With 3, for example, the paste is reported as added instances.
      queue.push_back({record, count == 1 ? kDependenciesCreated : kInstancesAdded});
    }
    monitor.RaiseNotifications(queue);
    pasted.clear();
    pasteFlag = 0;
  }

  if (!pendingChanges.empty()) {
    // Taken out first: a handler may start another command.
    std::vector<PendingChange> const changes = std::exchange(pendingChanges, {});
    std::vector<PendingNotification> queue;
    // A reference's changes are all judged on the state the command left:
    // judged once per reference and kind of change, on instances counted
    // once per database, so that a command that erases many instances of
    // many references ends in time linear in them.
    std::map<std::tuple<const KrDbDatabase*, KrDbObjectId, bool>, std::int32_t> judged;
    std::map<const KrDbDatabase*, ZdxUtil::BlockTableRecord::InstanceCounts> counts;
    for (PendingChange const& change : changes) {
      KrDbObjectId const id = change.record.GetFileDataInfo().objectId;
      // A change marked as undoing gets no entry of its own. After an undo or redo command,
      // DependenciesRefresh below is raised for the drawing as a whole.
      if (!id.isValid() || id.database() == nullptr || change.database == nullptr || change.undoing) continue;
      // The direction is part of the key, so a reference both erased and restored in one command
      // is judged once for each.
      auto const key = std::make_tuple(static_cast<const KrDbDatabase*>(change.database), id, change.erased);
      auto found = judged.find(key);
      if (found == judged.end()) {
        auto inDatabase = counts.find(change.database);
        if (inDatabase == counts.end()) {
          inDatabase = counts.try_emplace(change.database, *change.database, false, false).first;
        }
        std::int32_t outside = 0;
        found = judged.emplace(key, Judge(change, inDatabase->second.Of(id, outside)).kind).first;
      }
      // Only the kind is shared; the record is the change's own. Three erasures of one reference
      // make three entries but a single call of Judge.
      queue.push_back({change.record, found->second});
    }
    monitor.RaiseNotifications(queue);
  }

  bool const undoOrRedo = IsUndoOrRedo(name);
  KrApDocument* const document = CurrentDocument();
  if ((undoOrRedo || name == L"REFCLOSE") && document != nullptr) {
    // The document's flag is what was last known, the host's state is what holds now. RefEdit is
    // told only when they differ: editing but not flagged begins an edit, flagged but no longer
    // editing ends one. An undo can cross either border, so it is checked like REFCLOSE.
    bool const flagged = CDocData::docData(*document).Flag(CDocData::kFlagRefEdit);
    if (KrxUtil::IsInRefEditState(nullptr)) {
      if (!flagged) RefEdit::Instance().BeginRefEdit(document);
    } else if (flagged) {
      RefEdit::Instance().EndRefEdit(document);
    }
  }
  if (name == L"REFCLOSE" && document != nullptr) {
    // The drawing paired with itself: what the edit saved back may have
    // changed any of its references.
    FileData const drawing = DrawingRecord(ZdxUtil::GetDatabasePath(*document->database()));
    monitor.FileRepathed(drawing, drawing);
    monitor.DependencyFilePathsChanged.Raise(repathed);
  }
  if (undoOrRedo) {
    // The undo flag is lowered only after this event, so its handlers still find the document
    // marked as in undo or redo.
    monitor.DependenciesRefresh.Raise();
    SetFlag(document, CDocData::kFlagUndoRedo, false);
  }
}

// Cancelling and failing leave the same state to put back, so both take one path.
void EditorEventReactor::commandCancelled(const wchar_t* commandName) { commandFailed(commandName); }

void EditorEventReactor::commandFailed(const wchar_t* commandName) {
  // A command that did not complete has its changes dropped unjudged and raises no event. The
  // paste and undo marks set by commandWillStart are taken back here, as commandEnded does not run
  // for it.
  pendingChanges.clear();
  std::wstring const name = commandName != nullptr ? commandName : L"";
  if (IsPaste(name)) {
    pasted.clear();
    pasteFlag = 0;
  }
  if (IsUndoOrRedo(name)) SetFlag(CurrentDocument(), CDocData::kFlagUndoRedo, false);
}

void EditorEventReactor::beginDwgOpen(const wchar_t* /*fileName*/) {
  SetFlag(CurrentDocument(), CDocData::kFlagOpening, true);
}

void EditorEventReactor::endDwgOpen(const wchar_t* /*fileName*/, KrDbDatabase* /*database*/) {
  KrApDocument* const document = CurrentDocument();
  if (document == nullptr || !document->isNamed()) return;
  SetFlag(document, CDocData::kFlagOpening, false);
  // Depends on the test for a name above: the checksum is that of the document's own file, which
  // an unnamed drawing does not have.
  RefreshDocumentCheckSum(*document);
}

}  // namespace Events
