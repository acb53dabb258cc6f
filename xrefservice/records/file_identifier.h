#pragma once

// The key of a file record: the id of the host object that carries the
// reference, and the file type, which may be unset.

#include <boost/optional.hpp>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_type.h"

class KrDbDwgFiler;

namespace Attachment {

class KRX_API FileIdentifier {
 public:
  // Null id, type unset.
  FileIdentifier() = default;
  explicit FileIdentifier(KrDbObjectId const& id) : id_(id) {}
  FileIdentifier(KrDbObjectId const& id, boost::optional<Attachment::FileType::Enum> const& type)
      : id_(id), type_(type) {}
  FileIdentifier(FileIdentifier const& other) = default;
  // Moving copies: the source keeps its value.
  FileIdentifier(FileIdentifier&& other) noexcept : FileIdentifier(static_cast<FileIdentifier const&>(other)) {}
  FileIdentifier& operator=(FileIdentifier const& other) = default;
  FileIdentifier& operator=(FileIdentifier&& other) noexcept {
    return *this = static_cast<FileIdentifier const&>(other);
  }
  // Unsets the type, so that a stale copy of the bytes never reads as typed.
  ~FileIdentifier() { type_ = boost::none; }

  // Null id, type unset.
  void clear() noexcept;

  KrDbObjectId const& KrdbObjectId() const noexcept { return id_; }
  void SetKrdbObjectId(KrDbObjectId const& id) noexcept { id_ = id; }

  // The stored type; an unset type reads as 0 (ActiveDwg).
  Attachment::FileType::Enum FileType() const noexcept { return type_.get_value_or(Attachment::FileType::ActiveDwg); }
  boost::optional<Attachment::FileType::Enum> const& GetFileType_() const noexcept { return type_; }
  bool IsFileTypeSet() const noexcept { return type_.is_initialized(); }
  void SetFileType(Attachment::FileType::Enum type) noexcept { type_ = type; }
  void ClearFileType() noexcept { type_ = boost::none; }

  // Checks nothing: every combination of id and type is a valid identifier.
  void assertValid() const noexcept {}

  // Files the identifier: the low 32 bits of the id's value (unsigned
  // 32-bit item), the high 32 bits (signed 32-bit item), then, for a drawing
  // file, a boolean false (the type is not saved), and for any other filer
  // (copy, undo) the type value (signed 32-bit item; an unset type files 0).
  // Stops at the first failing item and answers its status, else the status
  // of the last item.
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const;
  // Reads what dwgOutFields filed. From a drawing file the boolean is read
  // and dropped and the type is left as it was; from any other filer the
  // type becomes set to the value read. Stops at the first failing item and
  // answers its status: the id changes only once both its halves are read,
  // the type only once its item is read. A null filer answers eInvalidInput
  // (both directions) and files nothing.
  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer);

 private:
  KrDbObjectId id_;
  boost::optional<Attachment::FileType::Enum> type_;
};

// When both ids are non-null, the order of the ids (as unsigned 64-bit
// values); when either is null, the order of the stored type values as
// signed integers (an unset type counts as 0).
//
// So a null id matches any identifier of the same type value, which is how
// a record named by type alone finds its entry. Note the price: over a set
// that mixes null and non-null ids this is not a strict weak ordering (null
// id with type 0 ~ id 2; id 1 type 5 < id 2; yet the null one sorts before
// id 1 type 5), so such a set must not be sorted with it or used as the keys
// of one ordered container. Over identifiers that all have non-null ids, or
// all null ids, it is a strict weak ordering.
KRX_API bool operator<(FileIdentifier const& a, FileIdentifier const& b);
// Neither a < b nor b < a: the same non-null id whatever the types, or a
// null id on either side and the same type value.
KRX_API bool operator==(FileIdentifier const& a, FileIdentifier const& b);

}  // namespace Attachment
