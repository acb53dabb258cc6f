#include "xrefservice/request/local_status.h"

#include <sys/stat.h>

#include <cwchar>
#include <mutex>

#include "host/db/date.h"
#include "host/platform/file_handles.h"
#include "host/platform/modules.h"
#include "host/platform/path_mapping.h"
#include "host/util/date_time.h"
#include "host/platform/case_fold.h"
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

// The last write time as Util::FileInfo gives it, from the one look-up that
// finds the file when it tells (it stats what it finds); else the long way.
Util::DateTime LastWriteTimeUtc(std::wstring const& hostPath) {
  struct stat status {};
  bool statusRead = false;
  if (Korv::Platform::ToNativePath(hostPath, status, statusRead) && statusRead) {
    // Cut to whole milliseconds, as FileInfo does.
    return Util::DateTime::FromUnixMilliseconds(static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 +
                                                static_cast<std::int64_t>(status.st_mtim.tv_nsec) / 1'000'000);
  }
  return Util::FileInfo(hostPath).get_LastWriteTimeUtc();
}

}  // namespace

void LocalStatus_GetFileInfo(Util::AbsoluteFilePath const& path, SYSTEMTIME& time, std::int64_t& checkSum) {
  try {
    KrDbDate date;
    date.setTime(Util::ToSystemTime(LastWriteTimeUtc(path.str())));
    date.universalToLocal();
    date.getTime(time);
  } catch (Util::Exceptions::ManagedException const&) {
    // The time stays as it was; the checksum is still worth having.
  }
  checkSum = 0;
  Korv::Platform::UniqueFileHandle const file(CreateFileW(path.t_str().c_str(), GENERIC_READ, 7, nullptr,
                                                          OPEN_EXISTING, 0x08000027, nullptr));
  if (!file.valid()) return;
  HMODULE const library = ClientLibrary();
  if (library == nullptr) return;
  if (ChecksumFunction const function = Checksum(library)) checkSum = static_cast<std::int64_t>(function(file.get()));
}

LocalStatus_::~LocalStatus_() = default;

void LocalStatus_::Process(std::vector<Attachment::FileData>& records, int /*option*/) {
  FilenameAndType(GetContext().Document(), records);
  for (Attachment::FileData& record : records) {
    if (GetLocal(record).is_initialized()) continue;
    ProcessOne(record, &Attachment::FileDataInfo::localStatusDone);
  }
}

bool LocalStatus_::IsLocal(Attachment::FileData const& record) const {
  if (record.FileType() != Attachment::FileType::ActiveDwg || !GetFileType(record).is_initialized()) {
    if (GetFullFileName(record).empty()) return false;
    if (record.IsFileDataStatusSet()) {
      Coffra::FileDataStatus::Value const status = record.FileDataStatus();
      if (status == Coffra::FileDataStatus::NotFound || status == Coffra::FileDataStatus::UnreferencedNotFound) {
        return false;
      }
    }
    return record.AbsoluteFilePathExists() && Util::File::Exists(record.AbsoluteFilePath().str());
  }
  if (ShortVariable(L"DWGTITLED") == 0 || !record.AbsoluteFilePathExists()) return false;
  std::wstring const path = record.AbsoluteFilePath().str();
  if (path.empty()) return false;
  if (SameTextIgnoringCase(StringVariable(L"DWGPREFIX") + StringVariable(L"DWGNAME"), path)) return true;
  return Util::File::Exists(path);
}

void LocalStatus_::Get(Attachment::FileData& record) const {
  if (!GetLocal(record).is_initialized()) record.SetLocal(IsLocal(record));
  if (!record.Local()) return;
  SYSTEMTIME time{};
  std::int64_t checkSum = 0;
  LocalStatus_GetFileInfo(record.AbsoluteFilePath(), time, checkSum);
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
