#include "xrefservice/request/local_status.h"

#include <sys/stat.h>

#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "host/db/date.h"
#include "host/platform/case_fold.h"
#include "host/platform/file_handles.h"
#include "host/platform/modules.h"
#include "host/platform/path_mapping.h"
#include "host/util/date_time.h"
#include "host/util/exceptions.h"
#include "host/util/file.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/records/file_data_status.h"
#include "xrefservice/request/filename_and_type.h"

namespace Request {

namespace {

using ChecksumFunction = std::int32_t (*)(HANDLE file);

constexpr wchar_t kClientLibrary[] = L"Conduvex.Common.SharedLib.dll";
constexpr char kChecksumFunction[] = "GetChecksum";

// Looked up once per process, found or not.
HMODULE ClientLibrary() {
  static HMODULE const library = GetModuleHandleW(kClientLibrary);
  return library;
}

ChecksumFunction Checksum(HMODULE library) {
  static ChecksumFunction function = nullptr;
  if (function == nullptr) function = reinterpret_cast<ChecksumFunction>(GetProcAddress(library, kChecksumFunction));
  return function;
}

bool SameTextIgnoringCase(std::wstring const& a, std::wstring const& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Util::ToUpperInvariant(a[i]) != Util::ToUpperInvariant(b[i])) return false;
  }
  return true;
}

short ShortVariable(wchar_t const* name) {
  short value = 0;
  return kred::GetVar(name, value) == kred::kNormal ? value : 0;
}

std::wstring StringVariable(wchar_t const* name) {
  std::wstring value;
  return kred::GetVar(name, value) == kred::kNormal ? value : std::wstring();
}

bool IsZero(SYSTEMTIME const& time) {
  return time.wYear == 0 && time.wMonth == 0 && time.wDay == 0 && time.wHour == 0 && time.wMinute == 0 &&
         time.wSecond == 0 && time.wMilliseconds == 0;
}

// A file as the disk shows it, asked once for its flag, its time and its
// open. The file is first opened where the host path names it as written
// (when it is there so, the path look-up's answer): an open file tells all
// three. Where that fails, one look-up of the host path finds the native
// path, with what stat says of it when it exists as written (a link
// followed); and where that tells nothing (a name found in another case, a
// broken link, a path that names nothing here) each asks the host by the
// path again, as it always did.
class FoundFile {
 public:
  explicit FoundFile(std::wstring path) : hostPath_(std::move(path)) {}

  // As Util::File::Exists answers.
  bool Exists() const {
    if (TryOpen()) return true;  // a regular file
    LookUp();
    return statusRead_ ? !S_ISDIR(status_.st_mode) : Util::File::Exists(hostPath_);
  }

  // The last write time as Util::FileInfo gives it.
  Util::DateTime LastWriteTimeUtc() const {
    if (!TryOpen()) LookUp();
    if (!statusRead_) return Util::FileInfo(hostPath_).get_LastWriteTimeUtc();
    // Cut to whole milliseconds, as FileInfo does.
    return Util::DateTime::FromUnixMilliseconds(static_cast<std::int64_t>(status_.st_mtim.tv_sec) * 1000 +
                                                static_cast<std::int64_t>(status_.st_mtim.tv_nsec) / 1'000'000);
  }

  // Opened for the checksum as CreateFileW opens it; asked once.
  Korv::Platform::UniqueFileHandle Open() const {
    if (TryOpen()) return std::move(opened_);
    LookUp();
    if (native_ && statusRead_ && S_ISREG(status_.st_mode)) {
      return Korv::Platform::UniqueFileHandle(Korv::Platform::OpenExistingForReading(*native_, kFlags));
    }
    return Korv::Platform::UniqueFileHandle(
        CreateFileW(hostPath_.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, kFlags, nullptr));
  }

 private:
  static constexpr DWORD kFlags = 0x08000027;

  // Whether the file is open where the path names it as written.
  bool TryOpen() const {
    if (!triedOpen_) {
      triedOpen_ = true;
      std::optional<std::string> native;
      try {
        native = Korv::Platform::NativePathAsWritten(hostPath_);
      } catch (...) {
        // Left to the look-up, as below.
      }
      if (native) {
        opened_ = Korv::Platform::UniqueFileHandle(
            Korv::Platform::OpenExistingForReading(*native, kFlags, &status_));
        statusRead_ = opened_.valid();
        openedFirst_ = statusRead_;
      }
    }
    return openedFirst_;
  }

  void LookUp() const {
    if (lookedUp_) return;
    lookedUp_ = true;
    try {
      native_ = Korv::Platform::ToNativePath(hostPath_, status_, statusRead_);
    } catch (...) {
      statusRead_ = false;  // a malformed drive setting, say: the host's own calls answer for it
    }
  }

  std::wstring hostPath_;
  mutable bool triedOpen_ = false;
  mutable bool openedFirst_ = false;
  mutable Korv::Platform::UniqueFileHandle opened_;
  mutable bool lookedUp_ = false;
  mutable std::optional<std::string> native_;
  mutable struct stat status_ {};
  mutable bool statusRead_ = false;
};

void GetFileInfo(FoundFile const& found, SYSTEMTIME& time, std::int64_t& checkSum) {
  try {
    KrDbDate date;
    date.setTime(Util::ToSystemTime(found.LastWriteTimeUtc()));
    date.universalToLocal();
    date.getTime(time);
  } catch (Util::Exceptions::ManagedException const&) {
    // The time stays as it was; the checksum is still worth having.
  }
  checkSum = 0;
  Korv::Platform::UniqueFileHandle const file = found.Open();
  if (!file.valid()) return;
  HMODULE const library = ClientLibrary();
  if (library == nullptr) return;
  if (ChecksumFunction const function = Checksum(library)) checkSum = static_cast<std::int64_t>(function(file.get()));
}

}  // namespace

void LocalStatus_GetFileInfo(Util::AbsoluteFilePath const& path, SYSTEMTIME& time, std::int64_t& checkSum) {
  GetFileInfo(FoundFile(path.str()), time, checkSum);
}

LocalStatus_::~LocalStatus_() = default;

void LocalStatus_::Process(std::vector<Attachment::FileData>& records, int /*option*/) {
  FilenameAndType(GetContext().Document(), records);
  for (Attachment::FileData& record : records) {
    if (GetLocal(record).is_initialized()) continue;
    ProcessOne(record, &Attachment::FileDataInfo::localStatusDone);
  }
}

std::optional<bool> LocalStatus_::IsLocal(Attachment::FileData const& record) const {
  if (record.FileType() != Attachment::FileType::ActiveDwg || !GetFileType(record).is_initialized()) {
    if (GetFullFileName(record).empty()) return false;
    if (record.IsFileDataStatusSet()) {
      Coffra::FileDataStatus::Value const status = record.FileDataStatus();
      if (status == Coffra::FileDataStatus::NotFound || status == Coffra::FileDataStatus::UnreferencedNotFound) {
        return false;
      }
    }
    if (!record.AbsoluteFilePathExists()) return false;
    return std::nullopt;
  }
  if (ShortVariable(L"DWGTITLED") == 0 || !record.AbsoluteFilePathExists()) return false;
  std::wstring const path = record.AbsoluteFilePath().str();
  if (path.empty()) return false;
  if (SameTextIgnoringCase(StringVariable(L"DWGPREFIX") + StringVariable(L"DWGNAME"), path)) return true;
  return std::nullopt;
}

void LocalStatus_::Get(Attachment::FileData& record) const {
  // One look-up of the file answers whether it is there, its time and its
  // open; none when the record alone says it is not local.
  boost::optional<Util::AbsoluteFilePath> const& path = record.GetFileDataInfo().absoluteFilePath;
  FoundFile const file(path ? path->str() : Util::AbsoluteFilePath().str());
  if (!GetLocal(record).is_initialized()) {
    std::optional<bool> const local = IsLocal(record);
    record.SetLocal(local ? *local : file.Exists());
  }
  if (!record.Local()) return;
  SYSTEMTIME time{};
  std::int64_t checkSum = 0;
  GetFileInfo(file, time, checkSum);
  record.SetLocalCheckSum(checkSum);
  if (!IsZero(time)) {
    KrDbDate date;
    date.setTime(time);
    record.SetLocalTime(date);
  }
}

void LocalStatus_::Copy(Attachment::FileData& target, Attachment::FileData const& source) const {
  target.SetLocal(source.Local());
  if (!source.Local()) return;
  target.SetLocalCheckSum(source.LocalCheckSum());
  target.SetLocalTime(source.LocalTime());
}

void LocalStatus(KrApDocument const& document, std::vector<Attachment::FileData>& records) {
  LocalStatus_ processor{Context(document)};
  processor.Process(records, 0);
}

void LocalStatus(KrApDocument const& document, Attachment::FileData& record) {
  std::vector<Attachment::FileData> records{record};
  LocalStatus(document, records);
  record = records.front();
}

}  // namespace Request
