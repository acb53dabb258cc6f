#include "host/xref/find_reference_file.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "host/db/host_application_services.h"
#include "host/platform/path_mapping.h"
#include "host/util/path.h"
#include "host/xref/xref_settings.h"

namespace Korv::Xref {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Characters no file name holds on the platform (a drive's colon aside).
bool HasBadCharacters(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
  for (std::size_t i = 0; i < path.size(); ++i) {
    wchar_t const c = path[i];
    if (c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*') return true;
    if (c == L':' && i != 1) return true;
  }
  return false;
}

bool IsRootRelative(std::wstring const& path) {
  return !path.empty() && IsSeparator(path[0]) && !(path.size() > 1 && IsSeparator(path[1]));
}

enum class Kind { kNone, kFile, kOther };

// One status call per candidate: what it says is kept for the loader. The
// conversion's own status call is the one when the path exists as written,
// and a conversion that saw nothing there is not asked again. When nothing
// is there, `found.native` is the native path the candidate names.
Kind Examine(std::wstring const& hostPath, FoundFile& found) {
  if (hostPath.size() > kMaxPathLength) return Kind::kNone;
  Korv::Platform::NativePathStatus seen;
  std::optional<std::string> mapped = Korv::Platform::ToNativePath(hostPath, seen);
  if (!mapped) return Kind::kNone;
  if (seen.missing || (!seen.read && ::stat(mapped->c_str(), &seen.status) != 0)) {
    found.native = std::move(*mapped);
    return Kind::kNone;
  }
  struct stat const& info = seen.status;
  found.path = hostPath;
  found.native = std::move(*mapped);
  found.found = true;
  found.failure = eOk;
  found.file = FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  found.fileTime = FileTimeOf(info);
  found.status = info;
  return S_ISREG(info.st_mode) ? Kind::kFile : Kind::kOther;
}

// The first candidate: the saved path as it stands, or against the
// parent's drive or folder; nothing for a relative path without a parent.
std::optional<std::wstring> FirstCandidate(std::wstring const& saved, std::wstring const& parentFolder) {
  if (Util::Path::IsPathRooted(saved)) {
    std::wstring const root = Util::Path::GetPathRoot(parentFolder);
    if (IsRootRelative(saved) && !root.empty()) return Util::Path::Combine(root, saved.substr(1));
    return saved;
  }
  if (!parentFolder.empty()) return Util::CombineRelative(parentFolder, saved);
  return std::nullopt;
}

std::vector<std::wstring> Candidates(std::wstring const& saved, std::wstring const& parentFolder) {
  std::vector<std::wstring> candidates;
  auto add = [&](std::wstring candidate) {
    // The same place twice (a bare file name against the parent's folder)
    // is looked up once: a look-up that misses reads the whole folder.
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
      candidates.push_back(std::move(candidate));
    }
  };
  if (std::optional<std::wstring> first = FirstCandidate(saved, parentFolder)) add(std::move(*first));
  std::wstring const name = Util::Path::GetFileName(saved);
  if (name.empty()) return candidates;
  if (!parentFolder.empty()) add(Util::Path::Combine(parentFolder, name));
  for (std::wstring const& folder : Settings::Instance().SearchPath()) add(Util::Path::Combine(folder, name));
  return candidates;
}

}  // namespace

std::filesystem::file_time_type FileTimeOf(struct stat const& info) {
  auto const since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since));
}

std::wstring PrimaryCandidate(std::wstring const& savedPath, std::wstring const& parentFolder) {
  if (krdbHostApplicationServices()->isURL(savedPath.c_str())) return savedPath;
  std::vector<std::wstring> const candidates = Candidates(savedPath, parentFolder);
  return candidates.empty() ? savedPath : candidates.front();
}

std::vector<std::wstring> ReferenceSearchPlaces(std::wstring const& savedPath, std::wstring const& parentFolder) {
  if (savedPath.empty() || krdbHostApplicationServices()->isURL(savedPath.c_str())) return {};
  if (savedPath.size() > kMaxPathLength || HasBadCharacters(savedPath)) return {};
  return Candidates(savedPath, parentFolder);
}

FoundFile FindReferenceFile(std::wstring const& savedPath, std::wstring const& parentFolder) {
  FoundFile result;
  result.path = savedPath;
  result.failure = eDrawingFileNotFound;
  if (savedPath.empty()) return result;
  // The host reads local files only; a URL's drawing is not fetched: not
  // found, as for any file not there (its ':' is no bad character).
  if (krdbHostApplicationServices()->isURL(savedPath.c_str())) return result;
  if (savedPath.size() > kMaxPathLength || HasBadCharacters(savedPath)) {
    result.failure = eXrefBadPath;
    return result;
  }
  // The first place is where a file usually is: the others are worked out
  // only when it is not there.
  std::optional<FoundFile> other;
  std::optional<std::wstring> first = FirstCandidate(savedPath, parentFolder);
  if (first) {
    FoundFile seen;
    Kind const kind = Examine(*first, seen);
    if (kind == Kind::kFile) return seen;
    if (kind == Kind::kOther) other = std::move(seen);
    if (kind == Kind::kNone) result.native = std::move(seen.native);
  }
  std::vector<std::wstring> const candidates = Candidates(savedPath, parentFolder);
  if (!candidates.empty()) result.path = candidates.front();
  for (std::size_t i = first ? 1 : 0; i < candidates.size(); ++i) {
    FoundFile seen;
    Kind const kind = Examine(candidates[i], seen);
    if (kind == Kind::kFile) return seen;
    if (kind == Kind::kOther && !other) other = std::move(seen);
    if (kind == Kind::kNone && i == 0) result.native = std::move(seen.native);
  }
  // Something that is no file (a folder) stands where the drawing should:
  // reading it reports why it is not a drawing.
  if (other) return *other;
  return result;
}

}  // namespace Korv::Xref
