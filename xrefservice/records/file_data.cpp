/*
 * This code builds, copies and updates file records, keeping fields that depend on each other in
 * step. The constructors set the plain fields through init() and then use the same setters as
 * later callers, so a name or identifier follows one rule whenever it arrives. Setters that learn
 * something about a copy of the file also raise the in-memory or local flag, but do not lower it.
 * All data sits in info_; the cached file name lies outside it.
 */
#include "xrefservice/records/file_data.h"

#include "host/util/path.h"

namespace Attachment {

FileData const FileData::kNull(std::wstring{});
FileData const FileData::kActiveDwg(Attachment::FileType::ActiveDwg, 0);

FileData::FileData() { init(); }

FileData::FileData(KrDbObjectId const& id) {
  init();
  info_.objectId = id;
}

FileData::FileData(std::wstring const& fullFileName) {
  init();
  SetFullFileName(fullFileName);
}

FileData::FileData(std::wstring const& fullFileName, bool /*unused*/) : FileData(fullFileName) {}

FileData::FileData(Util::AbsoluteFilePath const& path) {
  init();
  SetFullFileName(path);
}

FileData::FileData(FileIdentifier const& identifier) {
  init();
  SetIdentifier(identifier);
}

FileData::FileData(Attachment::FileType::Enum type, int /*unused*/) {
  init();
  info_.fileType = type;
}

// Only info_ is taken over; the new record's cached file name starts empty.
FileData::FileData(FileData const& other) : info_(other.info_) {}

FileData::FileData(FileData&& other) : FileData(static_cast<FileData const&>(other)) {}

FileData& FileData::operator=(FileData const& other) {
  if (this != &other) {
    info_ = other.info_;
  }
  return *this;
}

FileData& FileData::operator=(FileData&& other) { return *this = static_cast<FileData const&>(other); }

// A cleared record is not the same as a default-built one: AbsoluteFilePathExists() is true here
// and false there.
void FileData::clear() {
  if (this != &kNull) {
    *this = kNull;
  }
  info_.objectId.setNull();
  info_.fileType = boost::none;
}

void FileData::init() noexcept {
  info_.HaveCoffraData = false;
  info_.localCheckSum = 0;
  info_.LatestVersion = 0;
  info_.localStatusDone = false;
}

void FileData::SetIdentifier(FileIdentifier const& identifier) {
  info_.objectId = identifier.KrdbObjectId();
  info_.fileType = identifier.GetFileType_();
}

std::wstring FileData::FileName() const {
  return info_.fullFileName.empty() ? std::wstring() : Util::Path::GetFileName(info_.fullFileName);
}

std::wstring FileData::FileNameWithoutExtension() const {
  return info_.fullFileName.empty() ? std::wstring() : Util::Path::GetFileNameWithoutExtension(info_.fullFileName);
}

void FileData::SetFullFileName(std::wstring const& name) {
  // Copy first: `name` may be this record's own full name.
  std::wstring text = name;
  // This would also empty `name` if it were the text of this record's absolute path, another
  // reason for the copy above.
  info_.absoluteFilePath = Util::AbsoluteFilePath();
  info_.fullFileName = std::move(text);
  std::wstring const& full = info_.fullFileName;
  if (!full.empty()) {
    // "C:\a.dwg" is stored as the absolute path too, while "rel\a.dwg" leaves it absent. An empty
    // name skips this block and keeps the empty path set above.
    if (Util::Path::IsPathRooted(full) || Util::Path::IsPathURL(full)) {
      info_.absoluteFilePath = Util::AbsoluteFilePath(full);
    } else {
      info_.absoluteFilePath = boost::none;
    }
  }
}

void FileData::SetFullFileName(Util::AbsoluteFilePath const& path) {
  // Copy first: `path` may be this record's own absolute path.
  Util::AbsoluteFilePath copy = path;
  info_.fullFileName = copy.str();
  info_.absoluteFilePath = std::move(copy);
}

Util::AbsoluteFilePath FileData::AbsoluteFilePath() const {
  return info_.absoluteFilePath ? *info_.absoluteFilePath : Util::AbsoluteFilePath();
}

// After UnreferencedInUnresolvedTree, a call with Unreferenced changes nothing; a call with
// NotFound is stored, and Unreferenced can then replace that.
void FileData::SetFileDataStatus(Coffra::FileDataStatus::Value status) {
  if (status == Coffra::FileDataStatus::Unreferenced && info_.status &&
      *info_.status == Coffra::FileDataStatus::UnreferencedInUnresolvedTree) {
    return;
  }
  info_.status = status;
}

// Since the flag is only ever raised, a caller can set it to false once, pass it along for many
// records and learn whether one of them was not found.
Coffra::FileDataStatus::Value FileData::FileDataStatus(bool* notFound) const {
  Coffra::FileDataStatus::Value const stored = info_.status.get_value_or(Coffra::FileDataStatus::None);
  if (notFound != nullptr &&
      (stored == Coffra::FileDataStatus::NotFound || stored == Coffra::FileDataStatus::UnreferencedNotFound)) {
    *notFound = true;
  }
  return stored == Coffra::FileDataStatus::UnreferencedNotFound ? Coffra::FileDataStatus::Unreferenced : stored;
}

void FileData::SetModified(bool modified) noexcept {
  info_.modified = modified;
  if (modified) {
    info_.inMemory = true;
  }
}

void FileData::SetLocalTime(KrDbDate const& date) {
  // Returns before `local` is touched, so an unknown time does not claim that the file exists or
  // that it is missing.
  if (date == KrDbDate(KrDbDate::kInitZero)) {
    info_.localTime = boost::none;
    return;
  }
  info_.localTime = date;
  info_.local = true;
}

void FileData::SetLocalTime(std::tm const& time) { SetLocalTime(ToDate(time)); }

KrDbDate FileData::ToDate(std::tm const& time) {
  // Widened first: a caller's tm may hold any int, and the sums must not
  // overflow.
  auto const shifted = [](int field, long long by) { return static_cast<int>(field + by); };
  KrDbDate date;
  // tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 124 give month 1 of 2024.
  date.setDate(shifted(time.tm_mon, 1), time.tm_mday, shifted(time.tm_year, 1900));
  date.setTime(time.tm_hour, time.tm_min, time.tm_sec, 0);
  return date;
}

void FileData::SetLocalCheckSum(std::int64_t checkSum) noexcept {
  info_.localCheckSum = checkSum;
  if (checkSum != 0) {
    info_.local = true;
  }
}

// A value of 3 raises both flags and 4, the repository bit alone, raises neither. Clear bits leave
// the flags as they were.
void FileData::SetMostRecent(std::int32_t mostRecent) noexcept {
  info_.mostRecent = mostRecent;
  if ((mostRecent & kMostRecentInMemory) != 0) {
    info_.inMemory = true;
  }
  if ((mostRecent & kMostRecentLocal) != 0) {
    info_.local = true;
  }
}

std::wstring const& FileData::CachedFileName_() const {
  // Worked out anew on each call, so a changed full name shows up here without the setters having
  // to reset the cache.
  fileNameCache_ = FileName();
  return fileNameCache_;
}

}  // namespace Attachment
