#pragma once

// The attached drawings loaded for one host drawing, at every depth: the
// reference loader. Host-internal; KrDbDatabase owns one per host drawing
// (a drawing opened by the user, not one loaded as a reference).
//
// One database per file per host drawing: a drawing that several parents
// attach (at any depth), under any path (symbolic links, hard links), is
// read once, and every record that attaches it points at that one
// database. Files are told apart by device and inode, not by path, so a
// folder reached by two symbolic links is read once and a link to a folder
// above (a loop) closes a cycle instead of nesting without end. So its objects exist once, a reload shows
// in every parent at once, and loading a project is linear in its size
// however much its drawings share.
//
// Loading walks the host drawing's references depth first, in block table
// order. For each reference's block (a record with a saved path, not
// erased):
//   - unloaded flag set: status unloaded, nothing loaded;
//   - an overlay inside an attached drawing: not loaded (overlays are seen
//     only by the drawing that attaches them); its status stays unresolved
//     and the graph leaves it out;
//   - no instance (no block reference that is not erased, in a block that
//     is not erased): status unreferenced, nothing loaded;
//   - deeper than Settings::MaxNestingDepth(): unresolved, substatus
//     eXrefNestingTooDeep;
//   - the file is searched for (FindReferenceFile): not found gives file
//     not found (substatus eDrawingFileNotFound, or eXrefBadPath for a path
//     that cannot name a file);
//   - a file that is already on the chain of parents (the host drawing
//     included) is a circular reference: it is not read again; the record
//     points at the ancestor's database with status resolved, which is how
//     the graph shows the cycle (krdbXrefBreakCycles breaks it);
//   - a file already loaded for this host drawing is shared;
//   - else the file is read; a read failure gives unresolved with the
//     read's status as substatus (72, 73, 75, 77); success gives resolved,
//     and the drawing's own references are loaded in turn.
// Failures are remembered per file during one pass, so a missing file that
// a hundred drawings attach is searched once.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/db/attached_drawings.h"
#include "host/db/object_id.h"
#include "host/db/one_open_file_times.h"
#include "host/db/xref_status.h"
#include "host/export.h"
#include "host/rx/error_status.h"
#include "host/xref/find_reference_file.h"
#include "host/xref/flat_index.h"
#include "host/xref/native_path.h"

class KrDbBlockTableRecord;
class KrDbDatabase;

namespace Korv::Xref {

class KORV_HOST_API ReferenceSet final : public Korv::Db::AttachedDrawings {
 public:
  explicit ReferenceSet(KrDbDatabase& host);
  ReferenceSet(ReferenceSet const&) = delete;
  ReferenceSet& operator=(ReferenceSet const&) = delete;
  // Unlinks the host drawing's records from the databases and destroys
  // them; from the start, the set holds none of them (Holds is false).
  ~ReferenceSet() override;

  KrDbDatabase& host() const noexcept { return host_; }

  // Loads the host drawing's references (see above). Called when the host
  // drawing has been read.
  void LoadAll() override;

  // Re-reads the references' files from disk (searching for them again,
  // so a moved or changed file shows), with everything nested in them, and
  // loads again what they now attach. An unloaded reference is loaded
  // again (its unloaded flag is cleared). Each id must name the block of a
  // reference in the host drawing or in a drawing loaded for it:
  // eNullObjectId, eXrefNotAReference otherwise, and then nothing is done.
  // A reference whose file still cannot be read is not a failure of the
  // call: its status says what happened.
  ErrorStatus Reload(std::vector<KrDbObjectId> const& records);
  // Unloads the reference: its unloaded flag is set (saved with the
  // drawing), its status becomes unloaded and what only it attached is
  // destroyed. eXrefNotAReference as for Reload.
  ErrorStatus Unload(KrDbObjectId record);

  // Paths kept once: a record that found the file a database was read
  // from shares that database's file name and its entry's native path, so
  // a project of many drawings keeps each path once, not per reference;
  // and the native paths of one load share their folders' text.
  using SharedHostPath = std::shared_ptr<std::wstring const>;
  using SharedNativePath = NativePath;

  // What the loader knows of one reference's block (from the last load, or
  // reload, until the next).
  struct RecordState {
    SharedHostPath hostPath;      // the file found, or the first candidate
    SharedHostPath savedPath;     // the saved path it was looked for under (the record's text)
    SharedNativePath nativePath;  // native path of a found file
    ErrorStatus substatus = eOk;  // why it was not loaded
    bool nestedOverlay = false;   // an overlay inside an attached drawing

    // The paths, empty when none.
    std::wstring const& path() const noexcept;
    std::string native() const;
  };
  RecordState const* StateOf(KrDbObjectId record) const;

  // What the loader knows of one loaded database.
  // An open file with an exclusive advisory lock, given back and closed
  // when it goes. Not copyable.
  class HeldFileLock {
   public:
    HeldFileLock() = default;
    HeldFileLock(HeldFileLock const&) = delete;
    HeldFileLock& operator=(HeldFileLock const&) = delete;
    // Moving hands the lock over: only the new holder gives it back.
    HeldFileLock(HeldFileLock&& other) noexcept : fd_(other.Release()) {}
    HeldFileLock& operator=(HeldFileLock&& other) noexcept;
    ~HeldFileLock();
    // Opens and locks the native file; false (nothing held) when either fails.
    bool Take(std::string const& native);
    // The descriptor, now the caller's to unlock and close; -1 when none.
    int Release() noexcept;
    bool Held() const noexcept { return fd_ >= 0; }

   private:
    int fd_ = -1;
  };

  // One per drawing of a project, the one record the set keeps of it: the
  // set's tables name it by its place. Within a cache line: the small
  // members sit together at the end.
  struct Loaded {
    std::unique_ptr<KrDbDatabase> database;
    SharedNativePath nativePath;  // native path it was read from (never null)
    std::string native() const { return nativePath.Text(); }
    FileKey file;  // which file it is: how a load finds it shared
    // The file's time when it was read; none when it was not known.
    std::optional<std::filesystem::file_time_type> fileTime() const noexcept {
      if (readAt == kNoTime) return std::nullopt;
      return std::filesystem::file_time_type(std::filesystem::file_time_type::duration(readAt));
    }
    void setFileTime(std::optional<std::filesystem::file_time_type> time) noexcept {
      readAt = time ? time->time_since_epoch().count() : kNoTime;
    }
    // The answer of IsNewerOnDisk within one open (OneOpenFileTimes): the
    // open it was given in, 0 for none.
    mutable std::uint64_t newerAskedIn = 0;
    // Under load control 1 the host keeps the file open with an exclusive
    // advisory lock while it is loaded; a KrEdXrefFileLock takes it over.
    HeldFileLock held;
    std::int8_t loadControl = 2;
    bool locked = false;  // KrEdXrefFileLock holds the file
    mutable bool newerOnDisk = false;

   private:
    static constexpr std::filesystem::file_time_type::rep kNoTime =
        std::numeric_limits<std::filesystem::file_time_type::rep>::min();
    std::filesystem::file_time_type::rep readAt = kNoTime;
  };
  // Valid until the next load, reload or unload.
  Loaded* Find(KrDbDatabase const* database);
  // Whether the file a database was loaded from has a later time on disk
  // now than it had when it was read (one status call; within one open, the
  // first answer stands: host/db/one_open_file_times.h).
  static bool IsNewerOnDisk(Loaded const& loaded);
  // The databases in load order, and how many there are.
  std::vector<KrDbDatabase*> Databases() const;
  std::size_t LoadedCount() const noexcept { return loaded_.size(); }
  // How many reference blocks the last load walked, in every drawing.
  std::size_t ReferenceCount() const noexcept { return referenceIds_.size(); }

  // True when `database` is the host or one of its loaded references.
  bool Holds(KrDbDatabase const* database) const override;

  // The places of DrawingView that name no loaded drawing: the host
  // drawing, and no database at all.
  static constexpr std::uint32_t kHostDrawing = 0xFFFFFFFFu;
  static constexpr std::uint32_t kNoTarget = 0xFFFFFFFEu;
  // What the last load saw of a drawing the set holds (the host or a loaded
  // reference), for the graph built from it.
  struct DrawingView {
    Loaded const* loaded = nullptr;  // null for the host
    std::uint32_t at = kNoTarget;    // its place (ViewAt), kHostDrawing for the host
    // The drawing's reference blocks (erased ones too) in block table
    // order; not known when an object has changed since the load, which
    // may have added a block or taken one out: then the drawing's block
    // table is the one to read.
    std::span<KrDbObjectId const> references;
    // By reference: the database the load gave it, as a place in the
    // set (ViewAt), kHostDrawing for the host, kNoTarget for none.
    std::span<std::uint32_t const> targets;
    bool referencesKnown = false;
  };
  // Nothing known for a database the set does not hold.
  DrawingView ViewOf(KrDbDatabase const* drawing) const;
  // The same for a place a view's targets name (kHostDrawing or less than
  // LoadedCount()).
  DrawingView ViewAt(std::uint32_t at) const;

 private:
  struct Pass;
  // What the loader knew of the references' blocks, by record id: the
  // states in the order set, and where each record's is.
  struct RecordStates {
    std::deque<RecordState> states;
    FlatIndex<std::uint64_t, IdentityHash> byRecord;
    RecordState const* Find(std::uint64_t id) const noexcept;
  };

  // Where a drawing's reference blocks lie in referenceIds_.
  struct Span {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  void Resolve(std::vector<KrDbDatabase*> const& retired);
  // `at` is the drawing's place in loaded_, kHostDrawing for the host.
  void ResolveDrawing(Pass& pass, KrDbDatabase& drawing, std::uint32_t at, int depth);
  // `slot` is the record's place in referenceIds_.
  void ResolveRecord(Pass& pass, KrDbDatabase& parent, std::wstring const& parentFolder,
                     KrDbBlockTableRecord& record, std::uint32_t slot, int depth);
  ErrorStatus CheckRecord(KrDbObjectId id, KrDbBlockTableRecord*& record) const;
  // Makes the table name the loaded databases where they lie now.
  void Reindex();

  KrDbDatabase& host_;
  // In load order; a deque, so that an entry stays where it is while more
  // are loaded.
  std::deque<Loaded> loaded_;
  FlatIndex<KrDbDatabase const*, PointerHash> byDatabase_;
  RecordStates records_;
  // The reference blocks of every drawing walked by the last load, each
  // drawing's together (the host's at hostReferences_, a loaded drawing's
  // at references_, by place in loaded_), and beside each the database the
  // load gave it. Good while the change count is the one the load ended at.
  std::vector<KrDbObjectId> referenceIds_;
  std::vector<std::uint32_t> referenceTargets_;
  Span hostReferences_;
  std::vector<Span> references_;
  std::uint64_t loadedAtChange_ = 0;
  bool everLoaded_ = false;
};

// The set that holds `database`: its host drawing's when it was loaded as
// a reference, else its own. Null for null.
KORV_HOST_API ReferenceSet* SetOf(KrDbDatabase const* database);
// The host drawing's own set (made on first use).
KORV_HOST_API ReferenceSet& ReferencesOf(KrDbDatabase& host);

}  // namespace Korv::Xref
