#pragma once

// Where the file of a reference is: the first of the candidates that is a
// file; else the first that exists (a folder, say, which then fails to
// read); else none, with `path` the first candidate (what the graph and
// messages name). Candidates, in order: the saved path as it stands (a
// path from a drive root or a share; a root-relative one against the
// parent's drive); a relative path against the parent drawing's folder;
// the file name in the parent drawing's folder; the file name in each
// folder of the reference search path. A URL is not fetched.
//
// Each candidate costs one status call, and what it says travels with the
// answer, so that the reader opens what the search found without asking
// the file system again.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::Xref {

// A file as the file system knows it, whatever path leads to it.
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(FileKey const&) const = default;
};
struct FileKeyHash {
  std::size_t operator()(FileKey const& key) const noexcept {
    return std::hash<std::uint64_t>()(key.inode * 0x9E3779B97F4A7C15ULL ^ key.device);
  }
};

struct FoundFile {
  std::wstring path;   // host path
  // Its native path. For a file not found, the native path that `path`
  // names (for showing it without converting it again); empty when it
  // names none.
  std::string native;
  bool found = false;         // path names something that exists
  ErrorStatus failure = eOk;  // when not found: why
  // What the search's one status call saw (when found), a link followed.
  FileKey file;
  std::optional<std::filesystem::file_time_type> fileTime;
  struct stat status {};
};
KORV_HOST_API FoundFile FindReferenceFile(std::wstring const& savedPath, std::wstring const& parentFolder);
// The places FindReferenceFile looks at, in its order (host paths); none
// for a URL or a path that cannot name a file.
KORV_HOST_API std::vector<std::wstring> ReferenceSearchPlaces(std::wstring const& savedPath,
                                                              std::wstring const& parentFolder);
// The first place FindReferenceFile looks, worked out without the disk.
KORV_HOST_API std::wstring PrimaryCandidate(std::wstring const& savedPath, std::wstring const& parentFolder);

// A file's modification time as std::filesystem gives it, from a status
// already read.
KORV_HOST_API std::filesystem::file_time_type FileTimeOf(struct stat const& info);

}  // namespace Korv::Xref
