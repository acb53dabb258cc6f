#include "host/platform/path_mapping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "host/platform/case_fold.h"
#include "host/platform/folder_handle_cache.h"
#include "host/platform/folder_listing_cache.h"
#include "host/platform/resolved_folder_cache.h"
#include "host/platform/url.h"
#include "host/platform/utf8.h"

namespace Korv::Platform {

namespace {

bool IsSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The table key of a root as written ("x:", "X:\", "\\server\share\"), or
// nothing when it is not a drive or a share root.
std::optional<std::wstring> RootKey(std::wstring_view root) {
  if (root.size() >= 2 && IsAsciiLetter(root[0]) && root[1] == L':' &&
      (root.size() == 2 || (root.size() == 3 && IsSeparator(root[2])))) {
    return std::wstring{Util::ToUpperInvariant(root[0]), L':'};
  }
  if (root.size() < 5 || !IsSeparator(root[0]) || !IsSeparator(root[1])) {
    return std::nullopt;
  }
  std::wstring_view rest = root.substr(2);
  if (IsSeparator(rest.back())) {
    rest.remove_suffix(1);
  }
  const std::size_t split = rest.find_first_of(L"\\/");
  if (split == std::wstring_view::npos || split == 0 || split + 1 >= rest.size()) {
    return std::nullopt;
  }
  const std::wstring_view server = rest.substr(0, split);
  const std::wstring_view share = rest.substr(split + 1);
  if (share.find_first_of(L"\\/") != std::wstring_view::npos || server == L"?" || server == L".") {
    return std::nullopt;
  }
  return L"\\\\" + Util::ToUpperInvariant(server) + L"\\" + Util::ToUpperInvariant(share);
}

// "/a/b/" -> "/a/b"; the root stays "/".
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder;
}

// A host path taken apart: its root and the components below it, with "."
// and ".." already applied.
struct HostLocation {
  std::wstring rootKey;   // "X:" or "\\SERVER\SHARE": the drive table's key
  std::wstring rootText;  // "X:" or "\\server\share", as written but the drive letter
  std::vector<std::wstring> components;
  bool trailingSeparator = false;
};

// Splits `rest` on both separators into `components`, applying "." and "..".
// A ".." at the root stays at the root, as the platform resolves it.
void AppendComponents(std::wstring_view rest, std::vector<std::wstring>& components) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) {
      ++end;
    }
    const std::wstring_view part = rest.substr(start, end - start);
    if (part == L"..") {
      if (!components.empty()) {
        components.pop_back();
      }
    } else if (!part.empty() && part != L".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
}

std::optional<HostLocation> Locate(std::wstring_view path);

// The location of the host's current folder, or nothing when the native
// current folder is under no mapping.
std::optional<HostLocation> CurrentLocation() {
  const std::wstring current = CurrentHostFolder();
  if (current.empty()) {
    return std::nullopt;
  }
  return Locate(current);
}

std::optional<HostLocation> Locate(std::wstring_view path) {
  if (path.empty() || path.find(L'\0') != std::wstring_view::npos || Korv::Platform::IsUrl(path)) {
    return std::nullopt;
  }
  // The long-path prefixes only lift the platform's length limit, which this
  // layer does not have: "\\?\C:\a" is "C:\a", "\\?\UNC\s\h" is "\\s\h".
  // Device paths ("\\.\...") name no file.
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && IsSeparator(path[3])) {
    if (path[2] == L'.') {
      return std::nullopt;
    }
    if (path[2] == L'?') {
      std::wstring_view rest = path.substr(4);
      if (rest.size() >= 4 && Util::ToUpperInvariant(rest.substr(0, 3)) == L"UNC" && IsSeparator(rest[3])) {
        return Locate(L"\\\\" + std::wstring(rest.substr(4)));
      }
      if (rest.empty() || IsSeparator(rest[0])) {
        return std::nullopt;
      }
      return Locate(rest);
    }
  }

  HostLocation location;
  std::wstring_view rest;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // A share: "\\server\share" and what follows.
    std::size_t serverEnd = 2;
    while (serverEnd < path.size() && !IsSeparator(path[serverEnd])) {
      ++serverEnd;
    }
    std::size_t shareEnd = serverEnd + 1;
    while (shareEnd < path.size() && !IsSeparator(path[shareEnd])) {
      ++shareEnd;
    }
    if (serverEnd == 2 || serverEnd >= path.size() || shareEnd == serverEnd + 1) {
      return std::nullopt;
    }
    const std::wstring_view root = path.substr(0, std::min(shareEnd, path.size()));
    const std::optional<std::wstring> key = RootKey(root);
    if (!key) {
      return std::nullopt;
    }
    location.rootKey = *key;
    location.rootText = L"\\\\" + std::wstring(path.substr(2, serverEnd - 2)) + L"\\" +
                        std::wstring(path.substr(serverEnd + 1, shareEnd - serverEnd - 1));
    rest = shareEnd < path.size() ? path.substr(shareEnd) : std::wstring_view{};
  } else if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':') {
    location.rootKey = std::wstring{Util::ToUpperInvariant(path[0]), L':'};
    location.rootText = location.rootKey;
    rest = path.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // Drive-relative ("C:a"): against the current folder when that is on
      // the same drive, else against the drive's root.
      if (std::optional<HostLocation> current = CurrentLocation(); current && current->rootKey == location.rootKey) {
        location.components = std::move(current->components);
      }
    }
  } else {
    // Relative to the current folder ("a\b"), or to its root ("\a").
    std::optional<HostLocation> current = CurrentLocation();
    if (!current) {
      return std::nullopt;
    }
    location.rootKey = std::move(current->rootKey);
    location.rootText = std::move(current->rootText);
    if (!IsSeparator(path[0])) {
      location.components = std::move(current->components);
    }
    rest = path;
  }
  AppendComponents(rest, location.components);
  location.trailingSeparator = !location.components.empty() && IsSeparator(path.back());
  return location;
}

}  // namespace

DriveTable::DriveTable() { Reset(); }

void DriveTable::Map(std::wstring_view hostRoot, std::string nativeFolder) {
  const std::optional<std::wstring> key = RootKey(hostRoot);
  if (!key) {
    throw std::invalid_argument("not a drive (\"X:\") or share (\"\\\\server\\share\") root: \"" +
                                Util::MakeNarrowString(hostRoot) + "\"");
  }
  if (nativeFolder.empty() || nativeFolder[0] != '/' || nativeFolder.find('\0') != std::string::npos) {
    throw std::invalid_argument("the native folder of " + Util::MakeNarrowString(std::wstring_view(*key)) +
                                " is not an absolute path: \"" + nativeFolder + "\"");
  }
  entries_[*key] = WithoutTrailingSlashes(std::move(nativeFolder));
}

void DriveTable::Unmap(std::wstring_view hostRoot) {
  if (const std::optional<std::wstring> key = RootKey(hostRoot)) {
    entries_.erase(*key);
  }
}

void DriveTable::Reset() {
  entries_.clear();
  // Constructed in place: assigning the literal to a mapped string trips a
  // false -Wrestrict of g++ 12 at -O3.
  entries_.emplace(L"Z:", std::string(1, '/'));
}

void DriveTable::MapFromSetting(std::string_view setting) {
  // Checked whole before anything is added, so a bad setting changes nothing.
  std::vector<std::pair<std::wstring, std::string>> parsed;
  std::size_t start = 0;
  while (start <= setting.size()) {
    std::size_t end = setting.find(';', start);
    if (end == std::string_view::npos) {
      end = setting.size();
    }
    const std::string_view entry = setting.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) {
      continue;
    }
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      throw std::invalid_argument("drive setting entry \"" + std::string(entry) + "\" is not ROOT=/native/folder");
    }
    const std::wstring root = Util::MakeWideString(entry.substr(0, equals));
    const std::string folder(entry.substr(equals + 1));
    if (!RootKey(root) || folder.empty() || folder[0] != '/') {
      throw std::invalid_argument("drive setting entry \"" + std::string(entry) +
                                  "\" needs a drive or share root and an absolute native folder");
    }
    parsed.emplace_back(root, folder);
  }
  for (auto& [root, folder] : parsed) {
    Map(root, std::move(folder));
  }
}

std::optional<std::string> DriveTable::NativeFolderOf(std::wstring_view hostRoot) const {
  const std::optional<std::wstring> key = RootKey(hostRoot);
  if (!key) {
    return std::nullopt;
  }
  const auto found = entries_.find(*key);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  return found->second;
}

DriveTable& Drives() {
  static DriveTable table = [] {
    DriveTable initial;
    if (const char* setting = std::getenv("KORV_DRIVES")) {
      initial.MapFromSetting(setting);
    }
    return initial;
  }();
  return table;
}

std::wstring CurrentHostFolder() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return ToHostPath(buffer).value_or(std::wstring{});
}

std::optional<std::wstring> FullHostPath(std::wstring_view hostPath) {
  const std::optional<HostLocation> location = Locate(hostPath);
  if (!location) {
    return std::nullopt;
  }
  std::wstring result = location->rootText + L"\\";
  for (std::size_t i = 0; i < location->components.size(); ++i) {
    if (i != 0) {
      result += L'\\';
    }
    result += location->components[i];
  }
  if (location->trailingSeparator) {
    result += L'\\';
  }
  return result;
}

std::optional<std::string> ToNativePath(std::wstring_view hostPath) {
  struct stat ignored {};
  bool read = false;
  return ToNativePath(hostPath, ignored, read);
}

std::optional<std::string> ToNativePath(std::wstring_view hostPath, struct stat& status, bool& statusRead) {
  struct stat ignored {};
  return ToNativePath(hostPath, ignored, status, statusRead);
}

namespace {

// The native path of a located host path as written, under its mapped root
// (`mapped`), with where each component ends in it.
std::string AsWritten(HostLocation const& location, std::string const& mapped, std::vector<std::size_t>& ends) {
  std::string native = mapped;
  ends.reserve(location.components.size());
  for (std::wstring const& component : location.components) {
    if (native.size() != 1) native += '/';
    native += Util::MakeNarrowString(std::wstring_view(component));
    ends.push_back(native.size());
  }
  return native;
}

// The native path of an absolute drive path that has nothing to resolve
// ("X:\a\b": no "." or "..", no empty component, no trailing separator),
// as written: what AsWritten gives for it, in one conversion of the whole
// text instead of one per component. Nothing for any other path, or when
// its drive is not mapped; the general way then decides.
std::optional<std::string> PlainAsWritten(std::wstring_view path) {
  if (path.size() < 4 || !IsAsciiLetter(path[0]) || path[1] != L':' || !IsSeparator(path[2])) {
    return std::nullopt;
  }
  std::size_t start = 3;
  for (std::size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      std::size_t const length = i - start;
      if (length == 0) return std::nullopt;
      if (path[start] == L'.' && (length == 1 || (length == 2 && path[start + 1] == L'.'))) return std::nullopt;
      start = i + 1;
    } else if (path[i] == L'\0') {
      return std::nullopt;
    }
  }
  wchar_t const letter = path[0] >= L'a' ? static_cast<wchar_t>(path[0] - L'a' + L'A') : path[0];
  auto const mapped = Drives().Entries().find(std::wstring{letter, L':'});
  if (mapped == Drives().Entries().end()) return std::nullopt;
  std::string native = mapped->second;
  if (native.size() != 1) native += '/';
  std::size_t const restStart = native.size();
  native += Util::MakeNarrowString(path.substr(3));
  // UTF-8 puts no ASCII byte inside a longer sequence: every backslash
  // here is a separator.
  std::replace(native.begin() + static_cast<std::ptrdiff_t>(restStart), native.end(), '\\', '/');
  return native;
}

// What a caller would stat, from what lstat() said of `answer`: a link is
// followed (a broken one is missing).
void TakeStatus(struct stat const& info, std::string const& answer, NativePathStatus& seen) {
  seen.own = info;
  if (!S_ISLNK(info.st_mode)) {
    seen.status = info;
    seen.read = true;
  } else {
    seen.read = StatNative(answer, seen.status, 0) == 0;
    seen.missing = !seen.read;
  }
}

// A host path located, with the native folder its root is mapped to; nothing
// when it names no place or its root is not mapped.
struct MappedLocation {
  HostLocation location;
  std::string const* root;
};
std::optional<MappedLocation> LocateMapped(std::wstring_view hostPath) {
  std::optional<HostLocation> location = Locate(hostPath);
  if (!location) {
    return std::nullopt;
  }
  const auto mapped = Drives().Entries().find(location->rootKey);
  if (mapped == Drives().Entries().end()) {
    return std::nullopt;
  }
  return MappedLocation{std::move(*location), &mapped->second};
}

}  // namespace

std::optional<std::string> NativePathAsWritten(std::wstring_view hostPath) {
  if (std::optional<std::string> plain = PlainAsWritten(hostPath)) return plain;
  const std::optional<MappedLocation> found = LocateMapped(hostPath);
  if (!found) {
    return std::nullopt;
  }
  HostLocation const* const location = &found->location;
  std::vector<std::size_t> ends;
  std::string native = AsWritten(*location, *found->root, ends);
  if (location->trailingSeparator) native += '/';  // as ToNativePath answers
  return native;
}

std::optional<std::string> ToNativePath(std::wstring_view hostPath, struct stat& own, struct stat& status,
                                        bool& statusRead) {
  NativePathStatus seen;
  std::optional<std::string> native = ToNativePath(hostPath, seen);
  statusRead = seen.read;
  if (seen.read) {
    own = seen.own;
    status = seen.status;
  }
  return native;
}

std::optional<std::string> ToNativePath(std::wstring_view hostPath, NativePathStatus& seen) {
  seen = NativePathStatus{};
  struct stat info {};
  // Most paths exist as written and need nothing resolved: one conversion
  // and one status call. A path that is not there so goes the general way,
  // which knows it missing as written.
  std::optional<std::string> plain = PlainAsWritten(hostPath);
  if (plain && StatNative(*plain, info, AT_SYMLINK_NOFOLLOW) == 0) {
    TakeStatus(info, *plain, seen);
    return plain;
  }
  bool const missingAsWritten = plain.has_value();
  const std::optional<MappedLocation> mapped = LocateMapped(hostPath);
  if (!mapped) {
    return std::nullopt;
  }
  HostLocation const* const location = &mapped->location;
  std::string const& root = *mapped->root;
  // The path as written, when it exists, is the answer: every folder on the
  // way exists as written then, so no component needs a look-up. This is
  // one system call for the common case instead of one per component.
  std::vector<std::size_t> ends;  // where each component ends in `native`
  std::string native = AsWritten(*location, root, ends);
  auto finish = [&](std::string result) {
    if (location->trailingSeparator) result += '/';
    return result;
  };
  // With a trailing separator the answer is another path than the one
  // looked at, which the caller stats itself.
  auto take = [&](struct stat const& status, std::string const& answer) {
    if (!location->trailingSeparator) TakeStatus(status, answer, seen);
  };
  if (ends.empty()) return finish(std::move(native));
  if (!missingAsWritten && StatNative(native, info, AT_SYMLINK_NOFOLLOW) == 0) {
    take(info, native);
    return finish(std::move(native));
  }

  // Else each component is looked up, from the deepest folder that exists
  // as written: as written first, then ignoring case. Once one is missing,
  // the rest is kept as written (it names something yet to be made). The
  // case-insensitive search goes through the process's folder listings, so
  // that a folder of many names is not read again for every name missing
  // from it, and a folder found so is remembered (ResolvedFolders()) for the
  // next file asked for in it. The path is built in place: each step appends
  // to it, so that the work stays linear in the path's length.
  std::size_t const last = ends.size() - 1;
  // The host folder of the last component, as written, under the native
  // folder its root is mapped to now (a drive mapped elsewhere is another
  // folder).
  std::string folderKey;
  if (last > 0 && ends[last - 1] < PATH_MAX) {
    folderKey = root + '\n' + Util::MakeNarrowString(std::wstring_view(location->rootKey));
    for (std::size_t i = 0; i < last; ++i) {
      folderKey += '\\';
      folderKey += Util::MakeNarrowString(std::wstring_view(location->components[i]));
    }
  }
  // `folderStatus`: what a status call said of the folder just now, when
  // one did (a folder that is no link), so that it is not asked again.
  auto lookUp = [&](std::string& result, std::size_t i, std::vector<ResolvedFolderCache::Searched>* searched,
                    struct stat const* folderStatus) {
    std::size_t const nameStart = result.size() + (result.size() != 1 ? 1 : 0);
    std::string const folder = result;
    if (result.size() != 1) result += '/';
    result += Util::MakeNarrowString(std::wstring_view(location->components[i]));
    if (searched != nullptr) {
      ResolvedFolderCache::Searched before{folder, {}};
      if (folderStatus != nullptr) {
        before.status = *folderStatus;
        searched->push_back(std::move(before));
      } else if (::stat(folder.c_str(), &before.status) == 0) {
        searched->push_back(std::move(before));
      }
    }
    std::optional<std::string> const found =
        FolderListings().FindIgnoringCase(folder, location->components[i], folderStatus);
    if (found) result.replace(nameStart, std::string::npos, *found);
    return found.has_value();
  };
  if (!folderKey.empty()) {
    if (std::optional<std::string> folder = ResolvedFolders().Find(folderKey)) {
      std::string result = std::move(*folder);
      std::size_t const size = result.size();
      result += result.size() != 1 ? "/" : "";
      result += Util::MakeNarrowString(std::wstring_view(location->components[last]));
      if (::lstat(result.c_str(), &info) == 0) {
        take(info, result);
      } else {
        result.resize(size);
        seen.missing = !lookUp(result, last, nullptr, nullptr);
      }
      return finish(std::move(result));
    }
  }

  // No folder longer than the native limit exists, so the search for the
  // deepest one that does starts below it.
  std::timespec walkStart{};
  clock_gettime(CLOCK_REALTIME_COARSE, &walkStart);
  std::size_t exact = last;  // components [0, exact) exist as written
  while (exact > 0 && ends[exact - 1] >= PATH_MAX) --exact;
  while (exact > 0) {
    char const kept = native[ends[exact - 1]];
    native[ends[exact - 1]] = '\0';
    bool const found = ::lstat(native.c_str(), &info) == 0;
    native[ends[exact - 1]] = kept;
    if (found) break;
    --exact;
  }
  std::string result = exact == 0 ? root : native.substr(0, ends[exact - 1]);
  // What lstat said of `result` when it is a folder (no link), else nothing.
  bool folderKnown = exact > 0 && S_ISDIR(info.st_mode);
  struct stat folderStatus = info;
  std::vector<ResolvedFolderCache::Searched> searched;
  bool exists = true;
  for (std::size_t i = exact; i < location->components.size(); ++i) {
    if (i == last && exists && !searched.empty() && !folderKey.empty()) {
      ResolvedFolders().Remember(folderKey, result, searched, walkStart);
    }
    if (!exists) {
      if (result.size() != 1) result += '/';
      result += Util::MakeNarrowString(std::wstring_view(location->components[i]));
      continue;
    }
    if (i != exact) {
      // Known to exist as written up to here; this component may too.
      std::size_t const size = result.size();
      if (result.size() != 1) result += '/';
      result += Util::MakeNarrowString(std::wstring_view(location->components[i]));
      if (::lstat(result.c_str(), &info) == 0) {
        if (i == last) take(info, result);
        folderKnown = S_ISDIR(info.st_mode);
        folderStatus = info;
        continue;
      }
      result.resize(size);
    }
    // The first component looked at here is known to be missing as written.
    exists = lookUp(result, i, i < last ? &searched : nullptr, folderKnown ? &folderStatus : nullptr);
    folderKnown = false;
  }
  seen.missing = !exists;
  return finish(std::move(result));
}

std::optional<std::wstring> ToHostPath(std::string_view nativePath) {
  if (nativePath.empty() || nativePath[0] != '/' || nativePath.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<std::wstring> components;
  AppendComponents(Util::MakeWideString(nativePath), components);

  // The mapping with the longest native folder that holds the path; on a tie
  // the first root in the table's order (drives A: to Z:, then shares).
  std::wstring const* bestRoot = nullptr;
  std::size_t bestDepth = 0;
  for (auto const& [root, folder] : Drives().Entries()) {
    std::vector<std::wstring> folderComponents;
    AppendComponents(Util::MakeWideString(folder), folderComponents);
    if (folderComponents.size() > components.size() || (bestRoot != nullptr && folderComponents.size() <= bestDepth)) {
      continue;
    }
    bool holds = true;
    for (std::size_t i = 0; i < folderComponents.size() && holds; ++i) {
      holds = folderComponents[i] == components[i];
    }
    if (holds) {
      bestRoot = &root;
      bestDepth = folderComponents.size();
    }
  }
  if (bestRoot == nullptr) {
    return std::nullopt;
  }
  std::wstring result = *bestRoot + L"\\";
  for (std::size_t i = bestDepth; i < components.size(); ++i) {
    if (i != bestDepth) {
      result += L'\\';
    }
    result += components[i];
  }
  return result;
}

}  // namespace Korv::Platform
