/*
 * Turns the data links of a drawing into file records and carries out the operations on them. A
 * record gets its type from the link's adapter, then its status from the source lookup, the count
 * of tables showing the link and the recorded date, and last its names. Functions that take an id
 * open the link for the length of the call and answer the status of the open if that fails.
 * Detaching runs in a fixed order: the cells are unlinked, the manager drops the link, and then
 * the link is erased.
 */
#include "xrefservice/datalinks/data_link.h"

#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/linked_table_data.h"
#include "host/datalinks/table.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/platform/cstring.h"
#include "host/util/file_status.h"
#include "host/rx/rx_class.h"
#include "host/util/path.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil::DataLink {
namespace {

using ZdxUtil::Detail::ScopedOpen;
using Coffra::FileDataStatus;

// The statuses of this module's own (the host uses the same numbers).
constexpr Korv::ErrorStatus kNoManager = Korv::eNullObjectPointer;  // 15
constexpr Korv::ErrorStatus kNullId = Korv::eNullObjectId;          // 16
constexpr Korv::ErrorStatus kNotWorkingDatabase = Korv::eWrongDatabase;  // 138

}  // namespace

bool IsDataExtraction(KrDbDataLink const* link) {
  if (link == nullptr) return false;
  return CString(link->dataAdapterId()).CompareNoCase(kDataExtractionAdapterId) == 0;
}

bool IsIncludedDataLink(KrDbDataLink const* link) {
  if (link == nullptr) return false;
  // The option is tested as a bit. A link without the anonymous bit is listed whatever its
  // adapter; the adapter decides only once the bit is set.
  if ((link->option() & KrDb::kDataLinkOptionAnonymous) == 0) return true;
  return IsDataExtraction(link);
}

bool GetFileData(KrDbDataLink const* link, Attachment::FileData& record) {
  if (link == nullptr) return false;
  // The type is written before the source is looked up, so it stays in the record even when
  // GetFileStatus answers false.
  record.SetFileType(IsDataExtraction(link) ? Attachment::FileType::DataExtractionLink : Attachment::FileType::DataLink);
  return GetFileStatus(link, record);
}

bool GetFileStatus(KrDbDataLink const* link, Attachment::FileData& record) {
  if (link == nullptr) return false;
  std::wstring path;
  Korv::ErrorStatus const status = GetFilePath(link, KrDb::kDataLinkSourceFile, path);
  switch (status) {
    case Korv::eDataLinkSourceUnresolved:
      record.SetFileDataStatus(FileDataStatus::Unresolved);
      break;
    case Korv::eDataLinkSourceNotFound:
      record.SetFileDataStatus(FileDataStatus::NotFound);
      break;
    case Korv::eOk:
      // The count comes before the date check: a link that no table shows reads as unreferenced
      // even when its file has changed.
      if (ReferenceCount(link) < 1) {
        record.SetFileDataStatus(FileDataStatus::Unreferenced);
        break;
      }
      {
        // Stale when the file's last-write time is not the date recorded
        // at the last update; a link without that date (or with another
        // kind of value under its key) reads as loaded.
        FileDataStatus::Value value = FileDataStatus::Loaded;
        CFileStatus file;
        KrValue date;
        std::int64_t recorded = 0;
        // The three conditions run in order, and the first that fails leaves the value at Loaded.
        // The last one fails for a date that is not held as a 64-bit integer.
        if (KrUt::GetFileStatus(path, file) && link->getCustomData(KrDbDataLink::kSourceDateKey, &date) == Korv::eOk &&
            date.get(recorded)) {
          // Any difference counts, not only a newer file. With 100 recorded, a file time of 105
          // needs reload, and so does 95, as when an older copy was put back.
          value = recorded != file.lastWriteTime ? FileDataStatus::NeedsReload : FileDataStatus::Loaded;
        }
        record.SetFileDataStatus(value);
      }
      break;
    default:
      // Any other host status leaves before the status or the names are written.
      return false;
  }
  std::wstring const& name = link->name();
  if (name.empty()) return false;
  record.SetDisplayName(name);
  record.SetFullFileName(path);
  record.SetMostRecent(Attachment::FileData::kMostRecentInMemory);
  return true;
}

Korv::ErrorStatus GetFilePath(KrDbDataLink const* link, KrDb::DataLinkGetSourceContext context, std::wstring& path) {
  if (link == nullptr) return Korv::eNullObjectPointer;
  std::vector<std::wstring> files;
  Korv::ErrorStatus const status = link->getSourceFiles(context, files);
  // Only the first source file is used. It is taken whatever the status, so a link whose file is
  // not found can still hand its path to the record.
  if (!files.empty()) path = files.front();
  return status;
}

Korv::ErrorStatus GetFilePath(KrDbObjectId id, std::wstring& path) {
  ScopedOpen<KrDbDataLink> const link(id, KrDb::kForRead);
  if (!link) return link.status();
  return GetFilePath(link.get(), KrDb::kDataLinkSourceFile, path);
}

Korv::ErrorStatus GetSavedFilePath(KrDbObjectId id, std::wstring& path) {
  ScopedOpen<KrDbDataLink> const link(id, KrDb::kForRead);
  if (!link) return link.status();
  return GetFilePath(link.get(), KrDb::kDataLinkSavedSourceFile, path);
}

Korv::ErrorStatus SetName(KrDbObjectId id, std::wstring const& name) {
  ScopedOpen<KrDbDataLink> const link(id, KrDb::kForWrite);
  if (!link) return link.status();
  return link->setName(CString(name));
}

Korv::ErrorStatus SetFilePath(KrDbObjectId id, std::wstring const& savedPath, std::wstring const& fullPath) {
  ScopedOpen<KrDbDataLink> const link(id, KrDb::kForWrite);
  if (!link) return link.status();
  // The full path goes first, and a failure here returns before the saved path is touched. If the
  // relative step below fails instead, the full path has already been set.
  if (Korv::ErrorStatus const status = link->repathSourceFiles(fullPath.c_str(), KrDb::kPathFull); status != Korv::eOk) {
    return status;
  }
  // For example, ..\other\doors.csv goes on to the relative step, while a rooted path or a URL
  // ends with the full path alone.
  if (!ZdxUtil::IsPathURL(savedPath) && !Util::Path::IsPathRooted(savedPath)) {
    std::wstring const relative = KrUt::GetPathFromUrl(savedPath);
    return link->repathSourceFiles(relative.c_str(), KrDb::kPathRelative);
  }
  return Korv::eOk;
}

Korv::ErrorStatus UpdateDataLink(KrDbObjectId id, KrDb::UpdateDirection direction, KrDb::UpdateOption option) {
  ScopedOpen<KrDbDataLink> const link(id, KrDb::kForWrite);
  if (!link) return link.status();
  return link->update(direction, option);
}

int ReferenceCount(KrDbDataLink const* link) {
  if (link == nullptr) return 0;
  KrDbObjectIdArray targets;
  // Starts from the number of all targets and takes off those that do not count. With one table,
  // one linked table data object and one id that names nothing, 3 becomes 1.
  int count = link->getTargets(targets);
  for (KrDbObjectId const target : targets) {
    // The id is checked first, so that an invalid one is never asked for its class; it then counts
    // as having none.
    KrRxClass const* const cls = target.isValid() ? target.objectClass() : nullptr;
    if (cls == nullptr || cls->isDerivedFrom(KrDbLinkedTableData::desc())) --count;
  }
  return count;
}

Korv::ErrorStatus DetachDataLink(KrDbObjectId id) {
  // The null check comes before the id is asked for its database. All the refusals down to the
  // manager check happen before anything is changed.
  if (id.isNull()) return kNullId;
  KrDbDatabase* const working = krdbHostApplicationServices()->workingDatabase();
  if (working == nullptr) return kNoManager;
  if (id.database() != working) return kNotWorkingDatabase;
  KrDbDataLinkManager* const manager = working->getDataLinkManager();
  if (manager == nullptr) return kNoManager;

  // The target ids are copied out and the link is closed again at the end of the block, so it is
  // not held open while its cells are unlinked or when it is opened for write below.
  KrDbObjectIdArray targets;
  {
    ScopedOpen<KrDbDataLink> const link(id, KrDb::kForRead);
    if (!link) return link.status();
    link->getTargets(targets);
  }
  // The tables let go of the link first: a link that then cannot be
  // removed leaves them unlinked, as the host's own detach would.
  for (KrDbObjectId const targetId : targets) {
    ScopedOpen<KrDbObject> const target(targetId, KrDb::kForWrite);
    // A target that cannot be opened for write is passed over, and the detach goes on with the
    // rest.
    if (!target) continue;
    KrDbLinkedTableData* content = KrDbLinkedTableData::cast(target.get());
    // A target is either linked table data itself or a table, whose content is the linked table
    // data; anything else is skipped.
    if (content == nullptr) {
      if (KrDbTable* const table = KrDbTable::cast(target.get())) content = table->content();
    }
    if (content == nullptr) continue;
    auto const cells = content->getIterator();
    for (cells->start(); !cells->done(); cells->step()) {
      KrCell cell;
      KrDbObjectId linked;
      // A table may show several links, so cells tied to another link are left alone.
      if (cells->getCell(cell) != Korv::eOk || !content->isLinked(cell.row, cell.column) ||
          content->getDataLink(cell.row, cell.column, linked) != Korv::eOk || linked != id) {
        continue;
      }
      // Every range of the link goes, not only the first: a range left
      // behind would show a link that is erased.
      KrCellRange range;
      // The whole range goes at its first cell. For a range over columns 0 and 1 of a row, the
      // cell in column 0 removes it, and the cell in column 1 is then no longer linked and is
      // skipped.
      if (content->getDataLinkRange(cell.row, cell.column, range) == Korv::eOk) content->removeDataLink(range);
    }
  }
  // A refusal by the manager returns before the erase, so a link the manager still lists is not
  // erased here.
  if (Korv::ErrorStatus const status = manager->removeDataLink(id); status != Korv::eOk) return status;
  ScopedOpen<KrDbDataLink> const link(id, KrDb::kForWrite);
  if (!link) return link.status();
  return link->erase(true);
}

bool MayHoldDataLinks(KrDbDatabase const* database) {
  // Null also answers true, so a true answer does not mean there is a database; CollectDataLinks
  // checks for null itself.
  if (database == nullptr || !database->hasNoDocument()) return true;
  KrDbDictionary* named = nullptr;
  if (krdbOpenObject(named, database->namedObjectsDictionaryId(), KrDb::kForRead) != Korv::eOk) return true;
  bool const holds = named->has(KrDbDataLinkManager::kDictionaryKey);
  // This dictionary is opened by hand rather than through ScopedOpen, so it must be closed before
  // returning; the answer is taken first.
  named->close();
  return holds;
}

std::vector<Attachment::FileData> CollectDataLinks(KrDbDatabase* database) {
  std::vector<Attachment::FileData> records;
  // The question must come before getDataLinkManager below, since that call would make the
  // manager.
  if (database == nullptr || !MayHoldDataLinks(database)) return records;
  for (KrDbObjectId const id : database->getDataLinkManager()->getDataLinks()) {
    ScopedOpen<KrDbDataLink> const link(id, KrDb::kForRead);
    if (!link || !IsIncludedDataLink(link.get())) continue;
    Attachment::FileData record(id);
    record.SetFileType(IsDataExtraction(link.get()) ? Attachment::FileType::DataExtractionLink
                                                    : Attachment::FileType::DataLink);
    // The answer is not used: a link without a name still gives a record, with its id, type and
    // status.
    GetFileStatus(link.get(), record);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace ZdxUtil::DataLink
