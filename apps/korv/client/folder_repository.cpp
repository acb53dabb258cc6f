/*
 * Answers for a repository kept as an ordinary folder: a record's file below the local root
 * corresponds to the file with the same relative path in the folder. The constructor reads the
 * optional manifest and brings both roots into one normal form. FillCoffraFileData then uses
 * FindCopy to map a record to its copy, takes the manifest's fields for it and adds its checksum.
 * Folder listings and checksums are remembered between calls and dropped or computed anew when the
 * stamps on disk differ.
 */
#include "apps/korv/client/folder_repository.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/platform/file_handles.h"
#include "host/platform/folder_listing_cache.h"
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
    // A trailing slash shows up here as an empty last part, so "a/b/" is refused.
    if (part == "." || part == ".." || part.empty()) return false;
  }
  return !fs::path(relative).has_root_name();
}

// A native path with no empty, "." or ".." name in it and no trailing
// separator: what lexically_normal leaves as it is.
bool IsNormalAbsolute(std::string_view path) {
  // The length test refuses "/" itself, and the last test a trailing slash, which the loop would
  // otherwise meet as an empty name.
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  std::size_t start = 1;
  // For "/a/b" the names are cut at 1 to 2 and 3 to 4, then start becomes 5 and passes the size of
  // 4. For "/a//b" the second name is empty and the path is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view const name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// The text a folder's paths begin with, or empty when the folder's own text
// is not in that form.
std::string PrefixOf(fs::path const& folder) {
  std::string const text = folder.string();
  // The added slash makes the prefix end at a whole name: "/srv/repo/" does not match
  // "/srv/repo2/x". A folder that keeps a trailing slash through normalization gets an empty
  // prefix, and FindCopy then takes its slower branch.
  return IsNormalAbsolute(text) ? text + '/' : std::string();
}

// GetModuleHandleW only finds a library already loaded in the process and does not load it.
// Without the library or its export the result is null, and ChecksumOf then gives no value.
ChecksumFunction ClientChecksum() {
  HMODULE const library = GetModuleHandleW(L"Conduvex.Common.SharedLib.dll");
  return library != nullptr ? reinterpret_cast<ChecksumFunction>(GetProcAddress(library, "GetChecksum")) : nullptr;
}

}  // namespace

FolderRepository::FolderRepository(fs::path const& folder, fs::path const& localRoot) : folder_(folder) {
  fs::path const manifest = folder / kManifestName;
  std::error_code error;
  if (!fs::is_directory(folder, error)) Fail(folder, "not a folder");
  // Set before the manifest is read, since ReadManifest takes the manifest's localRoot only when
  // this is still empty. The folder itself is the last resort.
  localRoot_ = localRoot;
  ReadManifest(manifest);
  if (localRoot_.empty()) localRoot_ = folder;
  // Compared by name with the records' paths, which the host maps to
  // absolute native paths; no link is followed on either side.
  folder_ = fs::absolute(folder_, error).lexically_normal();
  localRoot_ = fs::absolute(localRoot_, error).lexically_normal();
  folderPrefix_ = PrefixOf(folder_);
  localRootPrefix_ = PrefixOf(localRoot_);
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
  // Fail throws std::runtime_error, which the handler below does not catch, so the specific
  // messages raised inside this block reach the caller unchanged. Only the JSON library's own type
  // errors are reworded there.
  try {
    authenticated_ = document.value("authenticated", true);
    if (localRoot_.empty() && document.contains("localRoot")) {
      fs::path const root(document.at("localRoot").get<std::string>());
      // A relative root counts from the manifest's folder, not the working directory: "../work" in
      // /srv/repo ends up as /srv/work once the constructor has normalized it.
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
      // Keyed by the name exactly as the manifest writes it; FillCoffraFileData finds the entry
      // only if FindCopy yields the same text.
      entries_[name] = entry;
    }
  } catch (Json::exception const& wrong) {
    Fail(manifest, std::string("has a field of the wrong kind: ") + wrong.what());
  }
}

fs::path FolderRepository::CopyOf(Attachment::FileData const& record) const {
  std::string relative;
  return FindCopy(record, relative);
}

// Returns the copy's native path, or an empty string when the record has no usable path, lies
// outside the local root or has no regular file in the folder. The relative path may be set even
// then, so it counts only with a result that is not empty.
std::string FolderRepository::FindCopy(Attachment::FileData const& record, std::string& relative) const {
  if (!record.AbsoluteFilePathExists()) return {};
  Util::AbsoluteFilePath const path = record.AbsoluteFilePath();
  if (path.str().empty()) return {};
  std::optional<std::string> const native = Korv::Platform::ToNativePath(path.str());
  if (!native) return {};
  std::string copy;
  if (!localRootPrefix_.empty() && !folderPrefix_.empty() && IsNormalAbsolute(*native)) {
    // Most paths are in normal form already: below the root is what
    // follows its text.
    std::size_t const start = localRootPrefix_.size();
    // With the roots /work and /srv/repo, /work/a/b.dwg matches the 6 characters "/work/", leaves
    // "a/b.dwg" and gives /srv/repo/a/b.dwg. No ".." can lead out of the root, because
    // IsNormalAbsolute has already refused it.
    if (native->size() <= start || native->compare(0, start, localRootPrefix_) != 0 ||
        native->find('\\', start) != std::string::npos) {
      return {};
    }
    relative = native->substr(start);
    copy = folderPrefix_ + relative;
  } else {
    fs::path const below = fs::path(*native).lexically_normal().lexically_relative(localRoot_);
    // A path outside the root comes out with a leading ".." and the root itself as ".", and
    // IsInside refuses both.
    if (below.empty() || !IsInside(below.generic_string())) return {};
    relative = below.generic_string();
    copy = (folder_ / below).string();
  }
  // The manifest describes the repository and is not one of its files; only the one at the top is
  // left out.
  if (relative == kManifestName) return {};
  std::size_t const slash = copy.rfind('/');
  if (slash != std::string::npos && slash > 0 && !FolderMayHold(copy.substr(0, slash), copy.substr(slash + 1))) {
    return {};
  }
  struct stat status {};
  // The listing holds names of any kind and may be skipped altogether, so the disk decides in the
  // end whether this is a regular file.
  if (::stat(copy.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return copy;
}

// False means that the name is not there; true may only mean that the folder could not be listed,
// so the caller still has to check the file.
bool FolderRepository::FolderMayHold(std::string const& folder, std::string const& name) const {
  constexpr std::size_t kMostNames = 100'000;
  struct stat info {};
  // A folder that cannot be reached has no entry that can.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    listings_.erase(folder);
    return false;
  }
  auto same = [](std::timespec const& a, std::timespec const& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  auto const held = listings_.find(folder);
  if (held != listings_.end()) {
    Listing const& listing = held->second;
    // Device and inode catch another folder put in place under the same path; the change time
    // catches a modification time that was set back.
    if (listing.device == info.st_dev && listing.inode == info.st_ino && same(listing.modified, info.st_mtim) &&
        same(listing.changed, info.st_ctim)) {
      return listing.names.count(name) != 0;
    }
    listings_.erase(held);
  }
  // The clock first: a change after this moment gets this stamp or a later
  // one. A listing whose folder's stamps are not yet over could miss a
  // change that leaves them as they are, so it is not kept.
  std::timespec readStart{};
  clock_gettime(CLOCK_REALTIME_COARSE, &readStart);
  std::unique_ptr<DIR, int (*)(DIR*)> const dir(opendir(folder.c_str()), &closedir);
  if (!dir) return true;  // not readable: the disk answers for the entry itself
  Listing fresh{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, {}};
  bool found = false;
  while (dirent const* const entry = readdir(dir.get())) {
    std::string_view const entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    found = found || entryName == name;
    // The set stops growing at 100,001 names, one over the limit, which marks the listing as too
    // large to keep. The loop still runs on, because the name asked for may come later.
    if (fresh.names.size() <= kMostNames) fresh.names.emplace(entryName);
  }
  if (fresh.names.size() <= kMostNames && Korv::Platform::StampIsSettled(info.st_mtim, readStart) &&
      Korv::Platform::StampIsSettled(info.st_ctim, readStart)) {
    listings_.emplace(folder, std::move(fresh));
  }
  return found;
}

boost::optional<std::int64_t> FolderRepository::ChecksumOf(fs::path const& copy) const {
  ChecksumFunction const function = ClientChecksum();
  if (function == nullptr) return boost::none;
  struct stat status {};
  if (::stat(copy.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return boost::none;
  fs::file_time_type const written = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(status.st_mtim.tv_sec)) +
      std::chrono::nanoseconds(status.st_mtim.tv_nsec));
  auto const size = static_cast<std::uintmax_t>(status.st_size);
  auto const known = checksums_.find(copy);
  // The stamps were read before the content, so a file rewritten during the reading shows a newer
  // time at the next call and is computed again.
  if (known != checksums_.end() && known->second.written == written && known->second.size == size) {
    return known->second.value;
  }
  std::optional<std::wstring> const host = Korv::Platform::ToHostPath(copy.string());
  if (!host) return boost::none;
  Korv::Platform::UniqueFileHandle const file(
      CreateFileW(host->c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // Failures are not remembered, so a file that cannot be opened now is tried again at the next
  // call.
  if (!file.valid()) return boost::none;
  std::int64_t const value = function(file.get());
  checksums_[copy] = Checksum{written, size, value};
  return value;
}

void FolderRepository::FillCoffraFileData(KrApDocument const& /*document*/, Attachment::FileData& record) const {
  Attachment::FileDataInfo& info = record.GetFileDataInfo();
  // Set whether or not a copy is found: Coffraed tells the two cases apart. Without a copy the
  // remaining fields stay as they were.
  info.HaveCoffraData = true;
  std::string relative;
  std::string const copy = FindCopy(record, relative);
  if (copy.empty()) {
    info.Coffraed = false;
    return;
  }
  auto const entry = entries_.find(relative);
  // A file the manifest does not list is still in the repository and takes the defaults of Entry.
  Entry const fields = entry != entries_.end() ? entry->second : Entry{};
  info.Coffraed = true;
  info.LibraryFile = fields.library;
  info.CheckedOut = fields.checkedOut;
  info.LatestVersion = fields.latestVersion;
  info.CoffraCheckSum = ChecksumOf(copy);
}

std::int32_t FolderRepository::CompareCoffraAndLocalEx(Attachment::FileData& record) const {
  // Works from the record alone; neither the folder nor the manifest is consulted here.
  return Request::MostRecent_CompareCoffraAndLocal(record);
}

}  // namespace Korv::Repository
