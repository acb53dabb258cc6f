#include "host/xref/reference_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/host_application_services.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/platform/path_mapping.h"
#include "host/util/path.h"
#include "host/xref/xref_settings.h"

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

namespace Korv::Xref {

namespace {

// The host drawing's own file, for closing cycles back to it.
FileKey KeyOf(std::wstring const& hostPath) {
  std::optional<std::string> const native = Korv::Platform::ToNativePath(hostPath);
  struct stat info {};
  if (!native || ::stat(native->c_str(), &info) != 0) return FileKey{};
  return FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::wstring FolderOf(KrDbDatabase const& drawing) { return Util::Path::GetDirectoryName(drawing.fileName()); }

KrDbBlockTable const* BlockTableOf(KrDbDatabase const& drawing) {
  return KrDbBlockTable::cast(ObjectTable::Find(drawing.blockTableId()));
}

}  // namespace

struct ReferenceSet::Pass {
  struct Link {
    KrDbDatabase* database;
    FileKey file;
  };
  std::vector<Link> chain;
  std::unordered_set<KrDbDatabase const*> resolved;
  std::unordered_set<Loaded const*> reached;
  std::unordered_map<FileKey, ErrorStatus, FileKeyHash> failures;
  // What the loader knew of each reference before this pass.
  std::unordered_map<std::uint64_t, RecordState> previous;
};

ReferenceSet::ReferenceSet(KrDbDatabase& host) : host_(host) {}

ReferenceSet::~ReferenceSet() {
  // Nothing may answer a database being destroyed. The host's records are
  // unlinked: the host may live on (a drawing read again). The loaded
  // databases' records are not walked, a project's worth of them: with the
  // set knowing no database any more, a record of any of them answers none
  // (KrDbBlockTableRecord::xrefDatabase asks Holds), whatever goodbye is
  // told while they go.
  if (KrDbBlockTable const* const table = BlockTableOf(host_)) {
    for (KrDbObjectId const id : table->recordIds()) {
      auto* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
      if (record != nullptr) ObjectAccess::WithWriteAccess(*record, [&] { record->setXrefDatabase(nullptr); });
    }
  }
  byDatabase_.clear();
  byFile_.clear();
  while (!loaded_.empty()) loaded_.pop_back();
}

namespace {
// Every host drawing's set of attached drawings is a ReferenceSet.
struct MakerRegistration {
  MakerRegistration() {
    Korv::Db::SetAttachedDrawingsMaker(
        [](KrDbDatabase& host) -> std::unique_ptr<Korv::Db::AttachedDrawings> { return std::make_unique<ReferenceSet>(host);
        });
  }
} const makerRegistration;
}  // namespace

ReferenceSet* SetOf(KrDbDatabase const* database) {
  return static_cast<ReferenceSet*>(Korv::Db::AttachedDrawingsOf(database));
}

ReferenceSet& ReferencesOf(KrDbDatabase& host) { return *static_cast<ReferenceSet*>(host.attachedDrawings()); }

void ReferenceSet::LoadAll() { Resolve({}); }

namespace {
std::wstring const kNoHostPath;
std::string const kNoNativePath;

bool SameText(ReferenceSet::SharedHostPath const& a, ReferenceSet::SharedHostPath const& b) {
  return a == b || (a != nullptr && b != nullptr && *a == *b);
}

// `path` as a shared text: `known`'s when it is the same text.
template <typename Text>
std::shared_ptr<Text const> Shared(Text const& path, std::shared_ptr<Text const> const& known) {
  if (known != nullptr && *known == path) return known;
  return std::make_shared<Text const>(path);
}
}  // namespace

std::wstring const& ReferenceSet::RecordState::path() const noexcept { return hostPath ? *hostPath : kNoHostPath; }
std::string const& ReferenceSet::RecordState::native() const noexcept {
  return nativePath ? *nativePath : kNoNativePath;
}

ReferenceSet::RecordState const* ReferenceSet::StateOf(KrDbObjectId record) const {
  auto const found = records_.find(record.value());
  return found == records_.end() ? nullptr : &found->second;
}

bool ReferenceSet::IsNewerOnDisk(Loaded const& loaded) {
  std::uint64_t const open = Korv::Db::OneOpenFileTimes::Current();
  if (open != 0 && loaded.newerAskedIn == open) return loaded.newerOnDisk;
  struct stat info {};
  bool const newer =
      loaded.fileTime && ::stat(loaded.native().c_str(), &info) == 0 && FileTimeOf(info) > *loaded.fileTime;
  if (open != 0) {
    loaded.newerAskedIn = open;
    loaded.newerOnDisk = newer;
  }
  return newer;
}

ReferenceSet::Loaded* ReferenceSet::Find(KrDbDatabase const* database) {
  auto const found = byDatabase_.find(database);
  return found == byDatabase_.end() ? nullptr : found->second;
}

std::vector<KrDbDatabase*> ReferenceSet::Databases() const {
  std::vector<KrDbDatabase*> databases;
  databases.reserve(loaded_.size());
  for (auto const& entry : loaded_) databases.push_back(entry->database.get());
  return databases;
}

bool ReferenceSet::Holds(KrDbDatabase const* database) const {
  return database == &host_ || byDatabase_.count(database) != 0;
}

void ReferenceSet::Resolve(std::unordered_set<KrDbDatabase*> const& retired) {
  Pass pass;
  pass.previous = std::move(records_);
  records_.clear();
  for (auto const& entry : loaded_) {
    entry->database->setXrefBlockId(KrDbObjectId());
    if (retired.count(entry->database.get()) != 0) byFile_.erase(entry->file);
  }
  pass.chain.push_back({&host_, host_.fileName().empty() ? FileKey{} : KeyOf(host_.fileName())});
  ResolveDrawing(pass, host_, 0);

  // What no reached drawing attaches any more goes, newest first (nothing
  // that stays points at it: every record of every reached drawing was set
  // again above).
  std::vector<std::unique_ptr<Loaded>> kept;
  std::vector<std::unique_ptr<Loaded>> dropped;
  for (auto& entry : loaded_) {
    (pass.reached.count(entry.get()) != 0 ? kept : dropped).push_back(std::move(entry));
  }
  loaded_ = std::move(kept);
  for (auto const& entry : dropped) {
    byDatabase_.erase(entry->database.get());
    auto const indexed = byFile_.find(entry->file);
    if (indexed != byFile_.end() && indexed->second == entry.get()) byFile_.erase(indexed);
  }
  while (!dropped.empty()) dropped.pop_back();
}

void ReferenceSet::ResolveDrawing(Pass& pass, KrDbDatabase& drawing, int depth) {
  pass.resolved.insert(&drawing);
  KrDbBlockTable const* const table = BlockTableOf(drawing);
  if (table == nullptr) return;
  // A copy: loading never changes a table, but the walk must not depend on it.
  std::vector<KrDbObjectId> const ids = table->recordIds();
  for (KrDbObjectId const id : ids) {
    auto* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
    if (record == nullptr || !record->isFromExternalReference()) continue;
    if (record->isErased()) {
      // What it loaded may go below: it must not keep pointing there.
      ObjectAccess::WithWriteAccess(*record, [&] { record->setXrefDatabase(nullptr); });
      continue;
    }
    ResolveRecord(pass, drawing, *record, depth + 1);
  }
}

void ReferenceSet::ResolveRecord(Pass& pass, KrDbDatabase& parent, KrDbBlockTableRecord& record, int depth) {
  RecordState& state = records_[record.objectId().value()];
  auto set = [&](KrDb::XrefStatus status, KrDbDatabase* database) {
    ObjectAccess::WithWriteAccess(record, [&] {
      record.setXrefStatus(status);
      record.setXrefDatabase(database);
    });
  };
  std::wstring const parentFolder = FolderOf(parent);
  state.savedPath = record.sharedPathName();
  if (record.isUnloaded() || (&parent != &host_ && record.isFromOverlayReference()) || !record.isReferenced()) {
    state.hostPath = std::make_shared<std::wstring const>(PrimaryCandidate(record.pathName(), parentFolder));
    if (record.isUnloaded()) {
      set(KrDb::kUnloaded, nullptr);
    } else if (&parent != &host_ && record.isFromOverlayReference()) {
      state.nestedOverlay = true;
      set(KrDb::kUnresolved, nullptr);
    } else {
      set(KrDb::kUnreferenced, nullptr);
    }
    return;
  }
  if (depth > Settings::Instance().MaxNestingDepth()) {
    state.hostPath = std::make_shared<std::wstring const>(PrimaryCandidate(record.pathName(), parentFolder));
    state.substatus = eXrefNestingTooDeep;
    set(KrDb::kUnresolved, nullptr);
    return;
  }
  // A circular reference: the drawing is on its own chain of parents.
  auto closeCycle = [&](FileKey const& file) {
    for (Pass::Link const& link : pass.chain) {
      if (link.file != FileKey{} && link.file == file) {
        set(KrDb::kResolved, link.database);
        return true;
      }
    }
    return false;
  };
  auto descend = [&](Loaded* entry) {
    KrDbDatabase* const database = entry->database.get();
    pass.reached.insert(entry);
    if (database->xrefBlockId().isNull()) database->setXrefBlockId(record.objectId());
    set(KrDb::kResolved, database);
    if (pass.resolved.count(database) != 0) return;
    pass.chain.push_back({database, entry->file});
    ResolveDrawing(pass, *database, depth);
    pass.chain.pop_back();
  };
  // A reference that is loaded, not being read again and still saved under
  // the same path keeps the file it was loaded from: reloading or unloading
  // one reference leaves the others as they are, whatever has happened on
  // disk since.
  if (KrDbDatabase* const current = record.xrefDatabase(true); current != nullptr && current != &host_) {
    auto const kept = byDatabase_.find(current);
    auto const before = pass.previous.find(record.objectId().value());
    if (kept != byDatabase_.end() && before != pass.previous.end() && SameText(before->second.savedPath, state.savedPath)) {
      auto const indexed = byFile_.find(kept->second->file);
      if (indexed != byFile_.end() && indexed->second == kept->second) {
        state = before->second;
        if (!closeCycle(kept->second->file)) descend(kept->second);
        return;
      }
    }
  }
  FoundFile found = FindReferenceFile(record.pathName(), parentFolder);
  // Its own copies until the file turns out to be one a database was read
  // from (below), whose paths it then shares.
  auto ownPaths = [&] {
    state.hostPath = std::make_shared<std::wstring const>(found.path);
    state.nativePath = found.native.empty() ? nullptr : std::make_shared<std::string const>(found.native);
  };
  if (!found.found) {
    ownPaths();
    state.substatus = found.failure;
    set(KrDb::kFileNotFound, nullptr);
    return;
  }
  if (closeCycle(found.file)) {
    ownPaths();
    return;
  }
  if (auto const shared = byFile_.find(found.file); shared != byFile_.end()) {
    Loaded const& entry = *shared->second;
    state.hostPath = Shared(found.path, entry.database->sharedFileName());
    state.nativePath = Shared(found.native, entry.nativePath);
    descend(shared->second);
    return;
  }
  if (auto const failed = pass.failures.find(found.file); failed != pass.failures.end()) {
    ownPaths();
    state.substatus = failed->second;
    set(KrDb::kUnresolved, nullptr);
    return;
  }
  auto database = std::make_unique<KrDbDatabase>(false, true);
  ErrorStatus const read = database->readDrawingOnly(found.path.c_str(), &host_, &found.native, &found.status);
  if (read != eOk) {
    ownPaths();
    pass.failures.emplace(found.file, read);
    state.substatus = read;
    set(KrDb::kUnresolved, nullptr);
    return;
  }
  auto entry = std::make_unique<Loaded>();
  entry->database = std::move(database);
  entry->nativePath = std::make_shared<std::string const>(std::move(found.native));
  state.hostPath = entry->database->sharedFileName();
  state.nativePath = entry->nativePath;
  entry->file = found.file;
  entry->fileTime = found.fileTime;
  // Read just now, from the file the search's status call saw.
  entry->newerAskedIn = Korv::Db::OneOpenFileTimes::Current();
  entry->loadControl = Settings::Instance().LoadControl();
  if (entry->loadControl == 1) static_cast<void>(entry->held.Take(entry->native()));
  Loaded* const added = entry.get();
  loaded_.push_back(std::move(entry));
  byFile_.emplace(added->file, added);
  byDatabase_.emplace(added->database.get(), added);
  descend(added);
}

ReferenceSet::HeldFileLock::~HeldFileLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

bool ReferenceSet::HeldFileLock::Take(std::string const& native) {
  int const fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

int ReferenceSet::HeldFileLock::Release() noexcept {
  int const fd = fd_;
  fd_ = -1;
  return fd;
}

ErrorStatus ReferenceSet::CheckRecord(KrDbObjectId id, KrDbBlockTableRecord*& record) const {
  record = nullptr;
  if (id.isNull()) return eNullObjectId;
  auto* const found = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
  if (found == nullptr || found->isErased() || !found->isFromExternalReference() || !Holds(found->database())) {
    return eXrefNotAReference;
  }
  record = found;
  return eOk;
}

ErrorStatus ReferenceSet::Reload(std::vector<KrDbObjectId> const& ids) {
  std::vector<KrDbBlockTableRecord*> records;
  for (KrDbObjectId const id : ids) {
    KrDbBlockTableRecord* record = nullptr;
    if (ErrorStatus const status = CheckRecord(id, record); status != eOk) return status;
    records.push_back(record);
  }
  // Everything loaded below the reloaded references is read again too.
  std::unordered_set<KrDbDatabase*> retired;
  std::vector<KrDbDatabase*> pending;
  for (KrDbBlockTableRecord* const record : records) {
    if (record->isUnloaded()) {
      ObjectAccess::WithWriteAccess(*record, [&] { record->setIsUnloaded(false); });
      ObjectAccess::MarkModified(*record->database());
    }
    KrDbDatabase* const database = record->xrefDatabase(true);
    if (database != nullptr && database != &host_ && retired.insert(database).second) pending.push_back(database);
  }
  while (!pending.empty()) {
    KrDbDatabase* const drawing = pending.back();
    pending.pop_back();
    KrDbBlockTable const* const table = BlockTableOf(*drawing);
    if (table == nullptr) continue;
    for (KrDbObjectId const id : table->recordIds()) {
      auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
      if (record == nullptr) continue;
      KrDbDatabase* const nested = record->xrefDatabase(true);
      if (nested != nullptr && nested != &host_ && retired.insert(nested).second) pending.push_back(nested);
    }
  }
  Resolve(retired);
  return eOk;
}

ErrorStatus ReferenceSet::Unload(KrDbObjectId id) {
  KrDbBlockTableRecord* record = nullptr;
  if (ErrorStatus const status = CheckRecord(id, record); status != eOk) return status;
  if (!record->isUnloaded()) {
    ObjectAccess::WithWriteAccess(*record, [&] { record->setIsUnloaded(true); });
    ObjectAccess::MarkModified(*record->database());
  }
  Resolve({});
  return eOk;
}

}  // namespace Korv::Xref
