#include "apps/korv/client/folder_repository.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/platform/file_handles.h"
#include "host/platform/modules.h"
#include "host/platform/path_mapping.h"
#include "xrefservice/request/most_recent.h"

namespace Korv::Repository {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ChecksumFunction = std::int32_t (*)(HANDLE file);

[[noreturn]] void Fail(fs::path const& manifest, std::string const& cause) {
  throw std::runtime_error(manifest.string() + ": " + cause);
}

// A path below the folder, as the manifest writes it: relative, '/'
// between names, no "." or ".." (so that it cannot leave the folder).
bool IsInside(std::string const& relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos) return false;
  for (fs::path const& part : fs::path(relative)) {
    if (part == "." || part == ".." || part.empty()) return false;
  }
  return !fs::path(relative).has_root_name();
}

ChecksumFunction ClientChecksum() {
  HMODULE const library = GetModuleHandleW(L"Conduvex.Common.SharedLib.dll");
  return library != nullptr ? reinterpret_cast<ChecksumFunction>(GetProcAddress(library, "GetChecksum")) : nullptr;
}

}  // namespace

FolderRepository::FolderRepository(fs::path const& folder, fs::path const& localRoot) : folder_(folder) {
  fs::path const manifest = folder / kManifestName;
  std::error_code error;
  if (!fs::is_directory(folder, error)) Fail(folder, "not a folder");
  localRoot_ = localRoot;
  ReadManifest(manifest);
  if (localRoot_.empty()) localRoot_ = folder;
  // Compared by name with the records' paths, which the host maps to
  // absolute native paths; no link is followed on either side.
  folder_ = fs::absolute(folder_, error).lexically_normal();
  localRoot_ = fs::absolute(localRoot_, error).lexically_normal();
}

FolderRepository::~FolderRepository() = default;

void FolderRepository::ReadManifest(fs::path const& manifest) {
  std::error_code error;
  if (!fs::exists(manifest, error)) return;  // every file of the folder, at the defaults
  std::ifstream in(manifest, std::ios::binary);
  if (!in) Fail(manifest, "cannot be read");
  Json document;
  try {
    document = Json::parse(in);
  } catch (Json::parse_error const& parse) {
    Fail(manifest, std::string("is not JSON: ") + parse.what());
  }
  if (!document.is_object()) Fail(manifest, "is not a JSON object");
  try {
    authenticated_ = document.value("authenticated", true);
    if (localRoot_.empty() && document.contains("localRoot")) {
      fs::path const root(document.at("localRoot").get<std::string>());
      localRoot_ = root.is_absolute() ? root : manifest.parent_path() / root;
    }
    if (!document.contains("files")) return;
    Json const& files = document.at("files");
    if (!files.is_object()) Fail(manifest, "\"files\" is not an object");
    for (auto const& [name, fields] : files.items()) {
      if (!IsInside(name)) Fail(manifest, "\"" + name + "\" is not a path inside the folder");
      if (!fs::is_regular_file(folder_ / name, error)) Fail(manifest, "\"" + name + "\" is not a file of the folder");
      if (!fields.is_object()) Fail(manifest, "\"" + name + "\" is not an object");
      Entry entry;
      entry.checkedOut = fields.value("checkedOut", false);
      entry.library = fields.value("library", false);
      entry.latestVersion = fields.value("latestVersion", 1);
      if (entry.latestVersion < 1) Fail(manifest, "\"" + name + "\": latestVersion below 1");
      entries_[name] = entry;
    }
  } catch (Json::exception const& wrong) {
    Fail(manifest, std::string("has a field of the wrong kind: ") + wrong.what());
  }
}

fs::path FolderRepository::CopyOf(Attachment::FileData const& record) const {
  if (!record.AbsoluteFilePathExists() || record.AbsoluteFilePath().str().empty()) return {};
  std::optional<std::string> const native = Korv::Platform::ToNativePath(record.AbsoluteFilePath().str());
  if (!native) return {};
  fs::path const relative = fs::path(*native).lexically_normal().lexically_relative(localRoot_);
  if (relative.empty() || !IsInside(relative.generic_string())) return {};
  fs::path const copy = folder_ / relative;
  std::error_code error;
  if (relative == kManifestName || !fs::is_regular_file(copy, error)) return {};
  return copy;
}

boost::optional<std::int64_t> FolderRepository::ChecksumOf(fs::path const& copy) const {
  ChecksumFunction const function = ClientChecksum();
  if (function == nullptr) return boost::none;
  std::error_code error;
  fs::file_time_type const written = fs::last_write_time(copy, error);
  std::uintmax_t const size = fs::file_size(copy, error);
  if (error) return boost::none;
  auto const known = checksums_.find(copy);
  if (known != checksums_.end() && known->second.written == written && known->second.size == size) {
    return known->second.value;
  }
  std::optional<std::wstring> const host = Korv::Platform::ToHostPath(copy.string());
  if (!host) return boost::none;
  Korv::Platform::UniqueFileHandle const file(
      CreateFileW(host->c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return boost::none;
  std::int64_t const value = function(file.get());
  checksums_[copy] = Checksum{written, size, value};
  return value;
}

void FolderRepository::FillCoffraFileData(KrApDocument const& /*document*/, Attachment::FileData& record) const {
  Attachment::FileDataInfo& info = record.GetFileDataInfo();
  info.HaveCoffraData = true;
  fs::path const copy = CopyOf(record);
  if (copy.empty()) {
    info.Coffraed = false;
    return;
  }
  auto const entry = entries_.find(copy.lexically_relative(folder_).generic_string());
  Entry const fields = entry != entries_.end() ? entry->second : Entry{};
  info.Coffraed = true;
  info.LibraryFile = fields.library;
  info.CheckedOut = fields.checkedOut;
  info.LatestVersion = fields.latestVersion;
  info.CoffraCheckSum = ChecksumOf(copy);
}

std::int32_t FolderRepository::CompareCoffraAndLocalEx(Attachment::FileData& record) const {
  return Request::MostRecent_CompareCoffraAndLocal(record);
}

}  // namespace Korv::Repository
