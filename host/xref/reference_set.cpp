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
#include "host/db/change_count.h"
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

// A project keeps one per drawing: it stays within a cache line.
static_assert(sizeof(ReferenceSet::Loaded) <= 64);

struct ReferenceSet::Pass {
  struct Link {
    KrDbDatabase* database;
    FileKey file;
    std::uint32_t at;  // its place in loaded_, kHostDrawing for the host
  };
  std::vector<Link> chain;
  // By place in loaded_: whether this pass has reached the database (and
  // so walked it, or is walking it).
  std::vector<char> reached;
  std::unordered_map<FileKey, ErrorStatus, FileKeyHash> failures;
  // The loaded drawings by file, but for those being read again: made for
  // the pass (as cheap as the walk of every drawing it makes) rather than
  // kept with the set.
  FlatIndex<FileKey, FileKeyHash> byFile;
  // What the loader knew of each reference before this pass.
  RecordStates previous;
  // The reference blocks of the drawings on the chain, each drawing's
  // together (a stack): found once per drawing, then resolved in turn.
  std::vector<KrDbBlockTableRecord*> blocks;
  // The native paths this pass keeps share their folders' text.
  NativeFolders folders;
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
  byDatabase_.Clear();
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

bool SameText(ReferenceSet::SharedHostPath const& a, ReferenceSet::SharedHostPath const& b) {
  return a == b || (a != nullptr && b != nullptr && *a == *b);
}

// `path` as a shared text: `known`'s when it is the same text.
ReferenceSet::SharedHostPath Shared(std::wstring const& path, ReferenceSet::SharedHostPath const& known) {
  if (known != nullptr && *known == path) return known;
  return std::make_shared<std::wstring const>(path);
}
}  // namespace

std::wstring const& ReferenceSet::RecordState::path() const noexcept { return hostPath ? *hostPath : kNoHostPath; }
std::string ReferenceSet::RecordState::native() const { return nativePath.Text(); }

ReferenceSet::RecordState const* ReferenceSet::RecordStates::Find(std::uint64_t id) const noexcept {
  std::uint32_t const at = byRecord.Find(id);
  return at == byRecord.kNone ? nullptr : &states[at];
}

ReferenceSet::RecordState const* ReferenceSet::StateOf(KrDbObjectId record) const {
  return records_.Find(record.value());
}

bool ReferenceSet::IsNewerOnDisk(Loaded const& loaded) {
  std::uint64_t const open = Korv::Db::OneOpenFileTimes::Current();
  if (open != 0 && loaded.newerAskedIn == open) return loaded.newerOnDisk;
  struct stat info {};
  bool const newer =
      loaded.fileTime() && ::stat(loaded.native().c_str(), &info) == 0 && FileTimeOf(info) > *loaded.fileTime();
  if (open != 0) {
    loaded.newerAskedIn = open;
    loaded.newerOnDisk = newer;
  }
  return newer;
}

ReferenceSet::Loaded* ReferenceSet::Find(KrDbDatabase const* database) {
  std::uint32_t const at = byDatabase_.Find(database);
  return at == byDatabase_.kNone ? nullptr : &loaded_[at];
}

std::vector<KrDbDatabase*> ReferenceSet::Databases() const {
  std::vector<KrDbDatabase*> databases;
  databases.reserve(loaded_.size());
  for (Loaded const& entry : loaded_) databases.push_back(entry.database.get());
  return databases;
}

bool ReferenceSet::Holds(KrDbDatabase const* database) const {
  return database == &host_ || byDatabase_.Contains(database);
}

void ReferenceSet::Reindex() {
  byDatabase_.Clear();
  byDatabase_.Reserve(loaded_.size());
  for (std::size_t at = 0; at < loaded_.size(); ++at) {
    byDatabase_.Set(loaded_[at].database.get(), static_cast<std::uint32_t>(at));
  }
}

void ReferenceSet::Resolve(std::vector<KrDbDatabase*> const& retired) {
  Pass pass;
  pass.previous = std::move(records_);
  records_ = RecordStates();
  // About as many references as last time.
  records_.byRecord.Reserve(pass.previous.byRecord.size());
  pass.reached.assign(loaded_.size(), 0);
  referenceIds_.clear();
  referenceTargets_.clear();
  hostReferences_ = Span{};
  references_.assign(loaded_.size(), Span{});
  for (Loaded& entry : loaded_) entry.database->setXrefBlockId(KrDbObjectId());
  // A drawing read again is not shared: its file is read anew.
  std::vector<char> again(loaded_.size(), 0);
  for (KrDbDatabase* const database : retired) {
    if (std::uint32_t const at = byDatabase_.Find(database); at != byDatabase_.kNone) again[at] = 1;
  }
  pass.byFile.Reserve(loaded_.size());
  for (std::size_t at = 0; at < loaded_.size(); ++at) {
    if (again[at] == 0) pass.byFile.Add(loaded_[at].file, static_cast<std::uint32_t>(at));
  }
  pass.chain.push_back({&host_, host_.fileName().empty() ? FileKey{} : KeyOf(host_.fileName()), kHostDrawing});
  ResolveDrawing(pass, host_, kHostDrawing, 0);
  pass.previous = RecordStates();
  referenceIds_.shrink_to_fit();
  referenceTargets_.shrink_to_fit();
  references_.shrink_to_fit();

  // What no reached drawing attaches any more goes, newest first (nothing
  // that stays points at it: every record of every reached drawing was set
  // again above). The tables forget it before it goes.
  if (std::find(pass.reached.begin(), pass.reached.end(), 0) != pass.reached.end()) {
    std::deque<Loaded> kept;
    std::vector<Span> keptReferences;
    std::deque<Loaded> dropped;
    // By old place: the new one (a target no reached drawing has is left).
    std::vector<std::uint32_t> moved(loaded_.size(), kNoTarget);
    for (std::size_t at = 0; at < loaded_.size(); ++at) {
      if (pass.reached[at] != 0) {
        moved[at] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(std::move(loaded_[at]));
        keptReferences.push_back(references_[at]);
      } else {
        dropped.push_back(std::move(loaded_[at]));
      }
    }
    loaded_ = std::move(kept);
    references_ = std::move(keptReferences);
    for (std::uint32_t& target : referenceTargets_) {
      if (target < moved.size()) target = moved[target];
    }
    Reindex();
    while (!dropped.empty()) dropped.pop_back();
  }
  // After the drawings that went: their objects are no change to what the
  // load saw of those that stay.
  loadedAtChange_ = Korv::Db::ChangeCount();
  everLoaded_ = true;
}

ReferenceSet::DrawingView ReferenceSet::ViewOf(KrDbDatabase const* drawing) const {
  if (drawing == &host_) return ViewAt(kHostDrawing);
  std::uint32_t const at = byDatabase_.Find(drawing);
  return at == byDatabase_.kNone ? DrawingView{} : ViewAt(at);
}

ReferenceSet::DrawingView ReferenceSet::ViewAt(std::uint32_t at) const {
  DrawingView view;
  view.at = at;
  Span const span = at == kHostDrawing ? hostReferences_ : references_[at];
  if (at != kHostDrawing) view.loaded = &loaded_[at];
  view.referencesKnown = everLoaded_ && loadedAtChange_ == Korv::Db::ChangeCount();
  if (view.referencesKnown) {
    view.references = std::span(referenceIds_).subspan(span.first, span.count);
    view.targets = std::span(referenceTargets_).subspan(span.first, span.count);
  }
  return view;
}

void ReferenceSet::ResolveDrawing(Pass& pass, KrDbDatabase& drawing, std::uint32_t at, int depth) {
  // The drawing's reference blocks first, kept together for the graph;
  // then each is resolved (which walks deeper drawings, whose blocks follow).
  // Reading other drawings destroys none of this one's blocks.
  std::size_t const base = pass.blocks.size();
  Span span{static_cast<std::uint32_t>(referenceIds_.size()), 0};
  // A drawing whose block table is made on first ask has no block but
  // empty spaces: it attaches nothing, and its table stays unmade.
  KrDbBlockTable const* const table = ObjectTable::IsDeferred(drawing.blockTableId()) ? nullptr : BlockTableOf(drawing);
  if (table != nullptr) {
    for (KrDbObjectId const id : table->recordIds()) {
      // A block its drawing makes on first ask is an empty space, no
      // reference's: it stays unmade.
      if (ObjectTable::IsDeferred(id)) continue;
      auto* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
      if (record == nullptr || !record->isFromExternalReference()) continue;
      referenceIds_.push_back(id);
      referenceTargets_.push_back(kNoTarget);
      pass.blocks.push_back(record);
    }
  }
  span.count = static_cast<std::uint32_t>(referenceIds_.size()) - span.first;
  (at == kHostDrawing ? hostReferences_ : references_[at]) = span;
  // The folder the drawing's references are looked for from, worked out
  // once for them all.
  std::optional<std::wstring> folder;
  for (std::uint32_t i = 0; i < span.count; ++i) {
    KrDbBlockTableRecord* const record = pass.blocks[base + i];
    if (record->isErased()) {
      // What it loaded may go below: it must not keep pointing there.
      ObjectAccess::WithWriteAccess(*record, [&] { record->setXrefDatabase(nullptr); });
      continue;
    }
    if (!folder) folder = FolderOf(drawing);
    ResolveRecord(pass, drawing, *folder, *record, span.first + i, depth + 1);
  }
  pass.blocks.resize(base);
}

void ReferenceSet::ResolveRecord(Pass& pass, KrDbDatabase& parent, std::wstring const& parentFolder,
                                 KrDbBlockTableRecord& record, std::uint32_t slot, int depth) {
  // Each record is reached once a pass (its drawing is walked once), so its
  // state is new here; the deque keeps it in place while deeper drawings add
  // theirs.
  records_.byRecord.Set(record.objectId().value(), static_cast<std::uint32_t>(records_.states.size()));
  RecordState& state = records_.states.emplace_back();
  // `target` is the database's place in loaded_ (kHostDrawing for the
  // host), kept for the graph.
  auto set = [&](KrDb::XrefStatus status, KrDbDatabase* database, std::uint32_t target = kNoTarget) {
    ObjectAccess::WithWriteAccess(record, [&] {
      record.setXrefStatus(status);
      record.setXrefDatabase(database);
    });
    referenceTargets_[slot] = target;
  };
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
        set(KrDb::kResolved, link.database, link.at);
        return true;
      }
    }
    return false;
  };
  auto descend = [&](std::uint32_t at) {
    Loaded& entry = loaded_[at];
    KrDbDatabase* const database = entry.database.get();
    // The first record to reach it in this pass is the one it is loaded
    // for (every loaded database's was cleared when the pass began).
    if (pass.reached[at] == 0) database->setXrefBlockId(record.objectId());
    set(KrDb::kResolved, database, at);
    if (pass.reached[at] != 0) return;
    pass.reached[at] = 1;
    pass.chain.push_back({database, entry.file, at});
    ResolveDrawing(pass, *database, at, depth);
    pass.chain.pop_back();
  };
  // A reference that is loaded, not being read again and still saved under
  // the same path keeps the file it was loaded from: reloading or unloading
  // one reference leaves the others as they are, whatever has happened on
  // disk since.
  if (KrDbDatabase* const current = record.xrefDatabase(true); current != nullptr && current != &host_) {
    std::uint32_t const kept = byDatabase_.Find(current);
    RecordState const* const before = pass.previous.Find(record.objectId().value());
    if (kept != byDatabase_.kNone && before != nullptr && SameText(before->savedPath, state.savedPath) &&
        pass.byFile.Find(loaded_[kept].file) == kept) {
      state = *before;
      if (!closeCycle(loaded_[kept].file)) descend(kept);
      return;
    }
  }
  FoundFile found = FindReferenceFile(record.pathName(), parentFolder);
  // Its own copies until the file turns out to be one a database was read
  // from (below), whose paths it then shares.
  auto ownPaths = [&] {
    state.hostPath = std::make_shared<std::wstring const>(found.path);
    state.nativePath = found.native.empty() ? NativePath() : pass.folders.Make(found.native);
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
  if (std::uint32_t const shared = pass.byFile.Find(found.file); shared != pass.byFile.kNone) {
    Loaded const& entry = loaded_[shared];
    state.hostPath = Shared(found.path, entry.database->sharedFileName());
    state.nativePath = entry.nativePath == found.native ? entry.nativePath : pass.folders.Make(found.native);
    descend(shared);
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
  Loaded& entry = loaded_.emplace_back();
  entry.database = std::move(database);
  entry.nativePath = pass.folders.Make(found.native);
  state.hostPath = entry.database->sharedFileName();
  state.nativePath = entry.nativePath;
  entry.file = found.file;
  entry.setFileTime(found.fileTime);
  // Read just now, from the file the search's status call saw.
  entry.newerAskedIn = Korv::Db::OneOpenFileTimes::Current();
  entry.loadControl = static_cast<std::int8_t>(Settings::Instance().LoadControl());
  if (entry.loadControl == 1) static_cast<void>(entry.held.Take(found.native));
  auto const added = static_cast<std::uint32_t>(loaded_.size() - 1);
  pass.reached.push_back(0);
  references_.emplace_back();
  pass.byFile.Set(entry.file, added);
  byDatabase_.Set(entry.database.get(), added);
  descend(added);
}

ReferenceSet::HeldFileLock& ReferenceSet::HeldFileLock::operator=(HeldFileLock&& other) noexcept {
  if (&other != this) {
    HeldFileLock gone(std::move(*this));
    fd_ = other.Release();
  }
  return *this;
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
  std::vector<KrDbDatabase*> retired;
  // By place in loaded_: retired already.
  std::vector<char> seen(loaded_.size(), 0);
  auto retire = [&](KrDbDatabase* database) {
    std::uint32_t const at = byDatabase_.Find(database);
    if (at == byDatabase_.kNone || seen[at] != 0) return false;
    seen[at] = 1;
    retired.push_back(database);
    return true;
  };
  std::vector<KrDbDatabase*> pending;
  for (KrDbBlockTableRecord* const record : records) {
    if (record->isUnloaded()) {
      ObjectAccess::WithWriteAccess(*record, [&] { record->setIsUnloaded(false); });
      ObjectAccess::MarkModified(*record->database());
    }
    KrDbDatabase* const database = record->xrefDatabase(true);
    if (database != nullptr && database != &host_ && retire(database)) pending.push_back(database);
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
      if (nested != nullptr && nested != &host_ && retire(nested)) pending.push_back(nested);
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
