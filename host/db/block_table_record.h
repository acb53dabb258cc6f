#pragma once

// A block: model space, paper space, a block definition, or the block of an
// attached drawing (a reference). It owns the entities that lie in it, in
// the order appended, and knows the block references that insert it.
//
// A reference's block carries the path that was given when the drawing was
// attached (pathName), its reference status, whether it is an overlay and
// whether it is unloaded, and the database loaded for it. Finding and
// loading the file is the reference loader's; the record only keeps what it
// is told.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/symbol_table_record.h"
#include "host/db/xref_status.h"

class KrDbBlockTableRecordIterator;
class KrDbEntity;

class KORV_HOST_API KrDbBlockTableRecord : public KrDbSymbolTableRecord {
  KORV_RX_DECLARE_MEMBERS(KrDbBlockTableRecord);

 public:
  KrDbBlockTableRecord() = default;
  ~KrDbBlockTableRecord() override;

  // The saved path of a reference's block; empty for other blocks.
  Korv::ErrorStatus pathName(const wchar_t*& path) const;
  std::wstring const& pathName() const noexcept;
  // Host-internal: the same text, for a holder that keeps it (the reference
  // loader) without a copy of its own; null for a block that is no
  // reference's. Never changed in place: a new path is a new text.
  std::shared_ptr<std::wstring const> const& sharedPathName() const noexcept;
  // Needs the record open for write. A non-empty path makes the block a
  // reference's block; an empty one makes it an ordinary block again. A
  // path a drawing file cannot hold (IsValidPathName) is eInvalidInput and
  // changes nothing.
  Korv::ErrorStatus setPathName(const wchar_t* path);
  // No control character (a NUL would cut the path where it is passed on as
  // a C string) and no longer than the platform's limit.
  static bool IsValidPathName(std::wstring_view path) noexcept;

  // Model space and paper space are layouts.
  bool isLayout() const;
  bool isFromExternalReference() const noexcept { return reference_ != nullptr && reference_->path != nullptr; }
  bool isFromOverlayReference() const noexcept { return isFromExternalReference() && reference_->overlay; }
  bool isUnloaded() const noexcept { return reference_ != nullptr && reference_->unloaded; }
  // kNotAnXref for a block that is no reference's.
  KrDb::XrefStatus xrefStatus() const noexcept;
  // The database loaded for the reference; null when none is. With
  // includeUnresolved false, null also while the status is not resolved.
  KrDbDatabase* xrefDatabase(bool includeUnresolved = false) const noexcept;

  // Host-internal setters for the reference loader; each needs the record
  // open for write.
  Korv::ErrorStatus setIsOverlay(bool overlay);
  Korv::ErrorStatus setIsUnloaded(bool unloaded);
  Korv::ErrorStatus setXrefStatus(KrDb::XrefStatus status);
  // The database is not owned by the record.
  Korv::ErrorStatus setXrefDatabase(KrDbDatabase* database);

  // Appends a new entity (one in no database yet) to the block; needs the
  // block open for write and in a database. The entity stays open for write:
  // the caller closes it. eNullObjectPointer, eAlreadyInDb, eNoDatabase, and
  // for a block reference the refusals of setBlockTableRecord().
  Korv::ErrorStatus appendKrDbEntity(KrDbObjectId& id, KrDbEntity* entity);
  Korv::ErrorStatus appendKrDbEntity(KrDbEntity* entity);

  // The block references that insert this block and are not erased, in the
  // order they were made. With directOnly false, also those that insert a
  // block that (through any depth of insertions) holds one of them; each
  // reference once. forceValidity is accepted and ignored: the host's list
  // is always current.
  Korv::ErrorStatus getBlockReferenceIds(KrDbObjectIdArray& ids, bool directOnly = true,
                                         bool forceValidity = false) const;
  // True when the block is inserted: a block reference that is not erased,
  // lying in a block that is not erased, inserts it. Needs no open (the
  // reference loader asks it of every reference's block).
  bool isReferenced() const noexcept;
  // The erased block references that insert this block.
  Korv::ErrorStatus getErasedBlockReferenceIds(KrDbObjectIdArray& ids) const;

  // Entities in the order appended; the caller deletes the iterator.
  Korv::ErrorStatus newIterator(KrDbBlockTableRecordIterator*& iterator, bool atBeginning = true,
                                bool skipErased = true) const;
  std::vector<KrDbObjectId> const& entityIds() const noexcept { return entities_; }

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  friend struct Korv::Db::ObjectAccess;
  void TakePath(std::wstring path);

  std::vector<KrDbObjectId> entities_;
  // What a block that is a reference's or is inserted carries, made on
  // first need: most blocks of a project (each drawing's model and paper
  // space) are neither.
  struct ReferencePart {
    // The saved path of a reference's block; null for any other block.
    std::shared_ptr<std::wstring const> path;
    KrDbDatabase* xrefDatabase = nullptr;
    KrDb::XrefStatus status = KrDb::kUnresolved;
    bool overlay = false;
    bool unloaded = false;
    // Every block reference that inserts this block (erased ones too), in
    // the order made. Kept by the host as references are appended, changed
    // and taken back; not filed.
    std::vector<KrDbObjectId> references;
  };
  ReferencePart& Part();
  std::vector<KrDbObjectId> const& References() const noexcept;
  std::unique_ptr<ReferencePart> reference_;
};

// Walks a block's entities, reading the block through its id at each step.
class KORV_HOST_API KrDbBlockTableRecordIterator {
 public:
  KrDbBlockTableRecordIterator(KrDbBlockTableRecordIterator const&) = delete;
  KrDbBlockTableRecordIterator& operator=(KrDbBlockTableRecordIterator const&) = delete;
  ~KrDbBlockTableRecordIterator();

  void start(bool atBeginning = true, bool skipErased = true);
  void step(bool forward = true, bool skipErased = true);
  bool done() const;
  Korv::ErrorStatus getEntityId(KrDbObjectId& id) const;
  Korv::ErrorStatus getEntity(KrDbEntity*& entity, KrDb::OpenMode mode, bool openErased = false) const;

 private:
  friend class KrDbBlockTableRecord;
  explicit KrDbBlockTableRecordIterator(KrDbObjectId block) : block_(block) {}
  std::vector<KrDbObjectId> const* Entities() const;
  void Skip(bool forward, bool skipErased);

  KrDbObjectId block_;
  long long position_ = 0;
};
