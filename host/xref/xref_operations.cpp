/*
 * Resolves calls on external references, by id or by name, to a host drawing and passes them to
 * its reference set. The name forms find a block id first, so both forms of reload and unload end
 * in ReloadOrUnloadReferences. The file change test and the file lock instead go from a block to
 * its loaded entry through Lookup, and both take a missing entry as success with nothing to
 * report. Comparison marks, trace marks and running attaches are kept in process-wide tables,
 * written by the Mark functions and the scope objects and read by the krdb queries.
 */
#include "host/app/editor.h"
#include "host/xref/xref_operations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "host/app/command_answers.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor_reactor.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/host_application_services.h"
#include "host/db/object_table.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_graph.h"
#include "host/platform/case_fold.h"
#include "host/xref/xref_settings.h"
#include "host/platform/never_destroyed.h"

using Korv::Db::ObjectTable;
using Korv::Xref::ReferenceSet;

namespace {

// A manager without a current document falls through to the working database, just as having no
// manager does. The result can be null, so callers test it.
KrDbDatabase* CurrentDatabase() {
  if (KrApDocManager* const manager = krDocManagerPtr()) {
    if (KrApDocument* const document = manager->curDocument()) return document->database();
  }
  return krdbHostApplicationServices()->workingDatabase();
}

// A drawing loaded for a host stands for that host, because the reference set is asked for from
// the host. Passing the database of an attached a.dwg therefore works on the drawing that loaded
// it.
KrDbDatabase* HostOf(KrDbDatabase* database) {
  if (database == nullptr) database = CurrentDatabase();
  if (database == nullptr) return nullptr;
  KrDbDatabase* const host = database->xrefHostDatabase();
  return host != nullptr ? host : database;
}

// The length test comes first because it keeps other[i] in range. Characters are folded one by
// one, so names of different length never match. The name b must not be null, which ByName
// ensures.
bool SameName(std::wstring const& a, const wchar_t* b) {
  std::wstring_view const other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Util::ToUpperInvariant(a[i]) != Util::ToUpperInvariant(other[i])) return false;
  }
  return true;
}

// Walks all records instead of looking the name up, so that erased records and ordinary blocks of
// the same name are passed over. No match gives a null id.
KrDbObjectId FindByName(KrDbDatabase const& drawing, const wchar_t* name) {
  auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(drawing.blockTableId()));
  if (table == nullptr) return {};
  for (KrDbObjectId const id : table->recordIds()) {
    auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
    if (record != nullptr && !record->isErased() && record->isFromExternalReference() &&
        SameName(record->name(), name)) {
      return id;
    }
  }
  return {};
}

Korv::ErrorStatus ByName(const wchar_t* name, KrDbDatabase* database, KrDbObjectId& id) {
  KrDbDatabase* const host = HostOf(database);
  if (host == nullptr) return Korv::eNoDatabase;
  if (name == nullptr || *name == L'\0') return Korv::Xref::eXrefNameNotFound;
  id = FindByName(*host, name);
  for (KrDbDatabase* const loaded : Korv::Xref::ReferencesOf(*host).Databases()) {
    // Tested before the search, so that a match in the host or in an earlier drawing is not
    // overwritten. For a C attached by A alone, the host gives null and the scan goes on into the
    // loaded drawings.
    if (!id.isNull()) break;
    id = FindByName(*loaded, name);
  }
  return id.isNull() ? Korv::Xref::eXrefNameNotFound : Korv::eOk;
}

// The set and loaded entry of a reference's block, checked.
Korv::ErrorStatus Lookup(KrDbObjectId id, ReferenceSet::Loaded*& loaded) {
  // A null entry together with eOk means a proper reference that is not loaded. Callers have to
  // test both the status and the pointer.
  loaded = nullptr;
  if (id.isNull()) return Korv::eNullObjectId;
  auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
  if (record == nullptr || !record->isFromExternalReference()) return Korv::Xref::eXrefNotAReference;
  ReferenceSet* const set = Korv::Xref::SetOf(record->database());
  KrDbDatabase* const target = record->xrefDatabase();
  if (target != nullptr && set != nullptr) loaded = set->Find(target);
  return Korv::eOk;
}

// These outlive any session, also one that ends during exit.
std::unordered_set<std::uint64_t>& Compared() {
  static Korv::Platform::NeverDestroyed<std::unordered_set<std::uint64_t>> ids;
  return *ids;
}
std::unordered_set<std::uint64_t>& Traced() {
  static Korv::Platform::NeverDestroyed<std::unordered_set<std::uint64_t>> ids;
  return *ids;
}
// A count and not a flag, so that the end of an inner scope (2 to 1) leaves the outer attach still
// reported as running.
int& TraceAttaches() {
  static int count = 0;
  return count;
}
// Keyed by the database's address, so attaches in different drawings do not disturb each other.
std::unordered_map<KrDbDatabase const*, KrDbObjectId>& Terminators() {
  static Korv::Platform::NeverDestroyed<std::unordered_map<KrDbDatabase const*, KrDbObjectId>> blocks;
  return *blocks;
}

}  // namespace

Korv::ErrorStatus kredXrefReload(KrDbObjectIdArray const& ids, bool /*quiet*/, KrDbDatabase* database) {
  KrDbDatabase* const host = HostOf(database);
  if (host == nullptr) return Korv::eNoDatabase;
  return Korv::Xref::ReloadOrUnloadReferences(*host, ids, true);
}

Korv::ErrorStatus kredXrefReload(const wchar_t* name, bool quiet, KrDbDatabase* database) {
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = ByName(name, database, id); status != Korv::eOk) return status;
  // Passes on the caller's database, not the one the name was found in; HostOf leads to the same
  // host both times.
  return kredXrefReload(KrDbObjectIdArray{id}, quiet, database);
}

Korv::ErrorStatus kredXrefUnload(KrDbObjectIdArray const& ids, bool /*quiet*/, KrDbDatabase* database) {
  KrDbDatabase* const host = HostOf(database);
  if (host == nullptr) return Korv::eNoDatabase;
  return Korv::Xref::ReloadOrUnloadReferences(*host, ids, false);
}

Korv::ErrorStatus kredXrefUnload(const wchar_t* name, bool quiet, KrDbDatabase* database) {
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = ByName(name, database, id); status != Korv::eOk) return status;
  return kredXrefUnload(KrDbObjectIdArray{id}, quiet, database);
}

Korv::ErrorStatus kredGetCurDwgXrefGraph(KrDbXrefGraph& graph, bool includeGhosts) {
  // Emptied before the database is looked for, so a caller that gets eNoDatabase does not keep an
  // old graph.
  graph.reset();
  KrDbDatabase* const database = CurrentDatabase();
  if (database == nullptr) return Korv::eNoDatabase;
  return krdbGetHostDwgXrefGraph(database, graph, includeGhosts, true);
}

Korv::ErrorStatus kredXrefNotifyCheckFileChanged(KrDbObjectId blockTableRecordId, bool& changed) {
  changed = false;
  ReferenceSet::Loaded* loaded = nullptr;
  if (Korv::ErrorStatus const status = Lookup(blockTableRecordId, loaded); status != Korv::eOk) return status;
  if (loaded == nullptr || !loaded->fileTime()) return Korv::eOk;
  std::error_code error;
  // The error_code form keeps a file that has vanished from throwing. The time means nothing after
  // an error, hence the test of error first. A file loaded with time 10:00 counts as changed at
  // 10:05, but not at 10:00 or 09:55.
  auto const now = std::filesystem::last_write_time(loaded->native(), error);
  changed = !error && now > *loaded->fileTime();
  return Korv::eOk;
}

KrEdXrefFileLock::KrEdXrefFileLock() = default;

KrEdXrefFileLock::~KrEdXrefFileLock() {
  int type = 0;
  releaseFile(type, true, true);
}

Korv::ErrorStatus KrEdXrefFileLock::xloadctlType(int& type, KrDbObjectId blockTableRecordId) const {
  type = 0;
  ReferenceSet::Loaded* loaded = nullptr;
  if (Korv::ErrorStatus const status = Lookup(blockTableRecordId, loaded); status != Korv::eOk) return status;
  if (loaded != nullptr) type = loaded->loadControl;
  return Korv::eOk;
}

Korv::ErrorStatus KrEdXrefFileLock::lockFile(int& type, KrDbObjectId blockTableRecordId) {
  int released = 0;
  // Let go before the new id is even checked, so a refused id also leaves this object empty.
  // Locking the same file twice depends on it: the old descriptor's lock would refuse the new one.
  releaseFile(released, true, true);
  type = 0;
  ReferenceSet::Loaded* loaded = nullptr;
  if (Korv::ErrorStatus const status = Lookup(blockTableRecordId, loaded); status != Korv::eOk) return status;
  if (loaded == nullptr) return Korv::eOk;
  // The editor's reactors hear of it first; a veto leaves the file unlocked.
  if (KrEditor* const editor = krEditor();
      editor != nullptr && editor->notify(&KrEditorReactor::xrefLockFileWillStart, blockTableRecordId)) {
    return Korv::eOk;
  }
  // The lock the host holds on a file it keeps locked is taken over, so
  // that releasing this one gives the file free.
  if (loaded->held.Held()) {
    // The descriptor now belongs to this object, which closes it on release. A second lock object
    // then finds nothing to take over and has to try the file itself.
    fd_ = loaded->held.Release();
    locked_ = true;
    type_ = type = loaded->loadControl;
    return Korv::eOk;
  }
  // flock needs no write access, so read-only files can be locked too. O_CLOEXEC keeps a program
  // started meanwhile from inheriting the descriptor and with it the lock.
  int const fd = ::open(loaded->native().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Korv::eOk;
  // LOCK_NB answers at once instead of waiting for the holder. The lock belongs to the open file,
  // not the process, so another lock object in this same process is refused as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Korv::eOk;
  }
  fd_ = fd;
  locked_ = true;
  type_ = type = loaded->loadControl;
  return Korv::eOk;
}

// Unlocking and closing are separate steps. After unlock without closeFile the descriptor stays
// open and type keeps its value, say 1, while isLocked() is false; a later call with closeFile
// brings type to 0. Closing always unlocks first.
Korv::ErrorStatus KrEdXrefFileLock::releaseFile(int& type, bool unlock, bool closeFile) {
  if (fd_ >= 0 && unlock && locked_) {
    ::flock(fd_, LOCK_UN);
    locked_ = false;
  }
  if (fd_ >= 0 && closeFile) {
    // Closing alone would leave the lock in force while a duplicate of the descriptor, as in a
    // forked child, is still open.
    if (locked_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    locked_ = false;
  }
  if (fd_ < 0) type_ = 0;
  type = type_;
  return Korv::eOk;
}

// Marks are not dropped when a block goes away, so the id must still be valid before its mark
// counts.
bool krdbIsComparedReference(KrDbObjectId id) { return KrDb::isValid(id) && Compared().count(id.value()) != 0; }
bool krdbiSkipDisplayForTrace(KrDbObjectId id) { return KrDb::isValid(id) && Traced().count(id.value()) != 0; }
bool krdbiIsTraceAttachInProgress() { return TraceAttaches() > 0; }

KrDbObjectId krdbiGetTerminatorBlockId(KrDbDatabase const* database) {
  // Uses find because operator[] would add an entry for each database merely asked about.
  auto const found = Terminators().find(database);
  return found == Terminators().end() ? KrDbObjectId() : found->second;
}

namespace Korv::Xref {

ErrorStatus ReloadOrUnloadReferences(KrDbDatabase& host, KrDbObjectIdArray const& ids, bool reload) {
  using Korv::App::Commands::NotifyEditor;
  ReferenceSet& references = ReferencesOf(host);
  // Checked before anything is told: a reactor is never handed an id that
  // names no reference.
  for (KrDbObjectId const id : ids) {
    if (id.isNull()) return eNullObjectId;
    auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
    if (record == nullptr || record->isErased() || !record->isFromExternalReference() ||
        !references.Holds(record->database())) {
      return eXrefNotAReference;
    }
  }
  // Chosen once, so that begin, change and end notifications of a run reach the same reactor
  // method.
  auto const item = reload ? &KrEditorReactor::reloadItem : &KrEditorReactor::unloadItem;
  NotifyEditor(&KrEditorReactor::referenceSubcommandStarts,
               static_cast<int>(reload ? KrEd::kXrefReload : KrEd::kXrefUnload), ids);
  NotifyEditor(item, &host, static_cast<int>(KrEd::kXrefBegins), KrDbObjectId());
  // Told for all blocks before the first flag changes, so a reactor still sees each one in its old
  // state.
  for (KrDbObjectId const id : ids) NotifyEditor(item, &host, static_cast<int>(KrEd::kXrefItemWillChange), id);
  // The flag is changed through an open for write, so that undo records it;
  // the loader then only loads or lets go.
  for (KrDbObjectId const id : ids) {
    KrDbBlockTableRecord* block = nullptr;
    if (krdbOpenObject(block, id, KrDb::kForWrite) != eOk) continue;
    // The wanted flag is !reload. It is written when it differs, so reloading a block that is not
    // marked unloaded leaves the drawing unmodified.
    if (block->isUnloaded() != !reload) block->setIsUnloaded(!reload);
    block->close();
  }
  ErrorStatus status = eOk;
  if (reload) {
    // Reload takes the ids as one batch, while unload goes one by one and stops at the first
    // failure. Nothing here puts back the flags already set.
    status = references.Reload(ids);
  } else {
    for (KrDbObjectId const id : ids) {
      status = references.Unload(id);
      if (status != eOk) break;
    }
  }
  if (status != eOk) {
    NotifyEditor(item, &host, static_cast<int>(KrEd::kXrefAborted), KrDbObjectId());
    return status;
  }
  for (KrDbObjectId const id : ids) NotifyEditor(item, &host, static_cast<int>(KrEd::kXrefItemChanged), id);
  NotifyEditor(item, &host, static_cast<int>(KrEd::kXrefEnded), KrDbObjectId());
  return eOk;
}

void MarkComparedReference(KrDbObjectId id, bool compared) {
  // Marks do not count: marking twice and unmarking once leaves the block unmarked.
  if (compared) {
    Compared().insert(id.value());
  } else {
    Compared().erase(id.value());
  }
}

void MarkTraceReference(KrDbObjectId id, bool trace) {
  if (trace) {
    Traced().insert(id.value());
  } else {
    Traced().erase(id.value());
  }
}

TraceAttachScope::TraceAttachScope() { ++TraceAttaches(); }
TraceAttachScope::~TraceAttachScope() { --TraceAttaches(); }

// The previous block is read in the initializer, before the body overwrites it. With A running and
// B nested, the inner scope keeps A and the outer one keeps null. Scopes on one database must
// therefore end in reverse order.
AttachScope::AttachScope(KrDbDatabase const* database, KrDbObjectId block)
    : database_(database), previous_(krdbiGetTerminatorBlockId(database)) {
  Terminators()[database] = block;
}

AttachScope::~AttachScope() {
  // Null means that no attach ran before, so the entry goes and the table does not keep the
  // address of a database that may be destroyed.
  if (previous_.isNull()) {
    Terminators().erase(database_);
  } else {
    Terminators()[database_] = previous_;
  }
}

}  // namespace Korv::Xref
