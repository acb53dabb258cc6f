#pragma once

// The file record: what the module knows about one file a drawing depends on
// (or about the drawing itself). Requests fill vectors of records in place,
// reference handlers act on the file a record names, and events carry
// records. Records are values that the caller owns.
//
// A record names its file by the host object that carries the reference and
// by file type (its FileIdentifier), and holds the file's names, its load
// status, what the local disk holds, which copy is the most recent, and the
// repository's data. Every field that may be unknown is an optional value:
// the plain accessors read an absent field as false, 0 or the zero date, and
// the Get... accessors give the optional itself.

#include <cstdint>
#include <ctime>
#include <string>

#include <boost/optional.hpp>

#include "host/db/date.h"
#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data_status.h"
#include "xrefservice/records/file_identifier.h"
#include "xrefservice/records/file_type.h"

namespace Attachment {

// The record's data block. Its fields are public so that the repository
// side can fill its own (HaveCoffraData to CoffraCheckSum) and so that a
// request can name the flag that marks it served (`bool FileDataInfo::*`).
struct KRX_API FileDataInfo {
  // The host object that carries the reference; null for a record named by
  // file only. With fileType, the record's identifier.
  KrDbObjectId objectId;
  boost::optional<Attachment::FileType::Enum> fileType;
  // The file is open in the host (a loaded reference, an open document).
  boost::optional<bool> inMemory;
  // The copy in memory has unsaved changes.
  boost::optional<bool> modified;
  boost::optional<Coffra::FileDataStatus::Value> status;
  // As found: possibly relative.
  std::wstring fullFileName;
  // Present when the full name is rooted or a URL (see SetFullFileName).
  boost::optional<Util::AbsoluteFilePath> absoluteFilePath;
  // The name the host shows for the reference.
  std::wstring displayName;
  // The local-status request has served this record.
  bool localStatusDone = false;
  // The file exists on the local disk.
  boost::optional<bool> local;
  // Last-write time of the local file.
  boost::optional<KrDbDate> localTime;
  // Checksum of the local file; 0 means none.
  std::int64_t localCheckSum = 0;
  // Which copy is the most recent, a set of FileData::kMostRecent... bits.
  boost::optional<std::int32_t> mostRecent;
  // The repository side has filled the fields below.
  bool HaveCoffraData = false;
  // The file is in the repository.
  boost::optional<bool> Coffraed;
  // The file is a library file of the repository.
  boost::optional<bool> LibraryFile;
  boost::optional<bool> CheckedOut;
  // Latest version number in the repository.
  std::int32_t LatestVersion = 0;
  // Checksum of the repository's copy.
  boost::optional<std::int64_t> CoffraCheckSum;
};

class KRX_API FileData {
 public:
  // Bits of the most-recent set.
  static constexpr std::int32_t kMostRecentInMemory = 1;
  static constexpr std::int32_t kMostRecentLocal = 2;
  static constexpr std::int32_t kMostRecentRepository = 4;

  // Built by FileData(L""): null id, type unset, absolute path present and
  // empty. clear() makes a record equal to it.
  static const FileData kNull;
  // Built by FileData(ActiveDwg, 0): null id, type ActiveDwg, absolute path
  // absent. Stands for the request document's own drawing.
  static const FileData kActiveDwg;

  // Null id, every field at its default (absolute path absent).
  FileData();
  explicit FileData(KrDbObjectId const& id);
  // Null id, then SetFullFileName(fullFileName).
  explicit FileData(std::wstring const& fullFileName);
  // As the one-argument form; the flag is not used (callers pass one).
  FileData(std::wstring const& fullFileName, bool unused);
  // Null id; full name = the path's text; absolute path = `path`.
  explicit FileData(Util::AbsoluteFilePath const& path);
  // Id and type (set or not) of the identifier.
  explicit FileData(FileIdentifier const& identifier);
  // Null id, the given type; the number is not stored.
  FileData(Attachment::FileType::Enum type, int unused);

  // Copying copies every field, localStatusDone included. Moving copies too:
  // the source keeps its value.
  FileData(FileData const& other);
  FileData(FileData&& other);
  FileData& operator=(FileData const& other);
  FileData& operator=(FileData&& other);
  ~FileData() = default;

  // The contents of kNull (unless this is kNull), then null id, type unset.
  // The absolute path is then present and empty.
  void clear();

  FileDataInfo& GetFileDataInfo() noexcept { return info_; }
  FileDataInfo const& GetFileDataInfo() const noexcept { return info_; }

  // Identifier.
  KrDbObjectId const& KrdbObjectId() const noexcept { return info_.objectId; }
  void SetKrdbObjectId(KrDbObjectId const& id) noexcept { info_.objectId = id; }
  FileIdentifier Identifier() const { return FileIdentifier(info_.objectId, info_.fileType); }
  // Id and type (set or not) of the identifier.
  void SetIdentifier(FileIdentifier const& identifier);

  // Type; an unset type reads as 0 (ActiveDwg).
  Attachment::FileType::Enum FileType() const noexcept {
    return info_.fileType.get_value_or(Attachment::FileType::ActiveDwg);
  }
  bool IsFileTypeSet() const noexcept { return info_.fileType.is_initialized(); }
  void SetFileType(Attachment::FileType::Enum type) noexcept { info_.fileType = type; }
  void ClearFileType() noexcept { info_.fileType = boost::none; }

  // Names.
  std::wstring const& FullFileName() const noexcept { return info_.fullFileName; }
  std::wstring const& DisplayName() const noexcept { return info_.displayName; }
  // The last component of the full name ("" for an empty full name).
  std::wstring FileName() const;
  // FileName() without its extension.
  std::wstring FileNameWithoutExtension() const;
  // In this order: the absolute path becomes present and empty; the full
  // name becomes `name`; then, unless `name` is empty, the absolute path
  // becomes `name` when it is rooted or a URL, and absent otherwise. So an
  // empty name leaves the absolute path present and empty.
  void SetFullFileName(std::wstring const& name);
  // The absolute path becomes `path`, the full name its text.
  void SetFullFileName(Util::AbsoluteFilePath const& path);
  void SetDisplayName(std::wstring const& name) { info_.displayName = name; }
  // The stored path, or an empty path when absent.
  Util::AbsoluteFilePath AbsoluteFilePath() const;
  // Whether the absolute path is present (it says nothing of the disk).
  bool AbsoluteFilePathExists() const noexcept { return info_.absoluteFilePath.is_initialized(); }

  // Status.
  bool IsFileDataStatusSet() const noexcept { return info_.status.is_initialized(); }
  // Stores `status`, except that Unreferenced does not replace a stored
  // UnreferencedInUnresolvedTree (the finer fact is kept).
  void SetFileDataStatus(Coffra::FileDataStatus::Value status);
  // The stored status (None when absent), with UnreferencedNotFound read as
  // Unreferenced. When the stored value is NotFound or UnreferencedNotFound
  // and `notFound` is not null, sets *notFound to true; it never sets it to
  // false.
  Coffra::FileDataStatus::Value FileDataStatus(bool* notFound = nullptr) const;

  // Memory state.
  bool InMemory() const noexcept { return info_.inMemory.get_value_or(false); }
  void SetInMemory(bool inMemory) noexcept { info_.inMemory = inMemory; }
  bool Modified() const noexcept { return info_.modified.get_value_or(false); }
  // Modified true also makes in-memory true (only a copy in memory has
  // unsaved changes); false leaves in-memory as it was.
  void SetModified(bool modified) noexcept;

  // Local state.
  bool Local() const noexcept { return info_.local.get_value_or(false); }
  void SetLocal(bool local) noexcept { info_.local = local; }
  void ClearLocal() noexcept { info_.local = boost::none; }
  KrDbDate LocalTime() const noexcept { return info_.localTime.get_value_or(KrDbDate()); }
  void ClearLocalTime() noexcept { info_.localTime = boost::none; }
  // The zero date (no time known) makes the local time absent and changes
  // nothing else; any other date is stored and makes local true.
  void SetLocalTime(KrDbDate const& date);
  // SetLocalTime(ToDate(time)).
  void SetLocalTime(std::tm const& time);
  std::int64_t LocalCheckSum() const noexcept { return info_.localCheckSum; }
  // Stores `checkSum`; a non-zero checksum also makes local true.
  void SetLocalCheckSum(std::int64_t checkSum) noexcept;

  // Most recent.
  std::int32_t MostRecent() const noexcept { return info_.mostRecent.get_value_or(0); }
  void ClearMostRecent() noexcept { info_.mostRecent = boost::none; }
  // Stores `mostRecent`; the in-memory bit also makes in-memory true, the
  // local bit makes local true.
  void SetMostRecent(std::int32_t mostRecent) noexcept;

  // Repository fields (written by the repository side through
  // GetFileDataInfo(), except Coffraed).
  bool HaveCoffraData() const noexcept { return info_.HaveCoffraData; }
  bool Coffraed() const noexcept { return info_.Coffraed.get_value_or(false); }
  boost::optional<bool> const& GetCoffraed() const noexcept { return info_.Coffraed; }
  void SetCoffraed(bool coffraed) noexcept { info_.Coffraed = coffraed; }
  void ClearCoffraed() noexcept { info_.Coffraed = boost::none; }
  bool LibraryFile() const noexcept { return info_.LibraryFile.get_value_or(false); }
  boost::optional<bool> const& GetLibraryFile() const noexcept { return info_.LibraryFile; }
  bool CheckedOut() const noexcept { return info_.CheckedOut.get_value_or(false); }
  std::int32_t LatestVersion() const noexcept { return info_.LatestVersion; }
  std::int64_t CoffraCheckSum() const noexcept { return info_.CoffraCheckSum.get_value_or(0); }

  // For the C accessor AttachmentFileData_GetFileName: FileName() kept in
  // this record, so that a C caller gets a pointer it does not free. The
  // text stays valid until the next call of this member on the same record
  // or the record's destruction (later changes of the full name do not
  // touch it).
  //
  // The text lives in a field of the record itself rather than in a table
  // beside the records: a table keyed by record address would outlive the
  // records it serves and hand a new record at a reused address the old
  // record's text. The field is not part of the record's data: copies and
  // assignments neither copy nor change it.
  std::wstring const& CachedFileName_() const;

 protected:
  // Sets HaveCoffraData false, the local checksum 0, LatestVersion 0 and
  // localStatusDone false.
  void init() noexcept;

  boost::optional<Attachment::FileType::Enum> const& GetFileType() const noexcept { return info_.fileType; }
  std::wstring const& GetFullFileName() const noexcept { return info_.fullFileName; }
  std::wstring const& GetDisplayName() const noexcept { return info_.displayName; }
  boost::optional<bool> const& GetLocal() const noexcept { return info_.local; }
  boost::optional<KrDbDate> const& GetLocalTime() const noexcept { return info_.localTime; }
  boost::optional<std::int32_t> const& GetMostRecent() const noexcept { return info_.mostRecent; }

  // Date (month tm_mon + 1, day tm_mday, year 1900 + tm_year) and time of
  // day (tm_hour, tm_min, tm_sec, 0 milliseconds) of `time`.
  static KrDbDate ToDate(std::tm const& time);

 private:
  FileDataInfo info_;
  // See CachedFileName_().
  mutable std::wstring fileNameCache_;
};

}  // namespace Attachment
