#pragma once

// A reference's file opened at the first place the reference search looks
// (FindReferenceFile), before any search. When the file is there as its
// path is written, and is a regular file, the search would answer that very
// place; a reader about to open what the search finds may take this open
// instead and leave the search out, saving the look-up of the path.

#include <sys/stat.h>

#include <optional>
#include <string>

#include "host/export.h"

namespace Korv::Xref {

// The open file, read-only and not inheritable, closed when this goes.
class KORV_HOST_API OpenReferenceFile {
 public:
  OpenReferenceFile(std::wstring path, std::string native, int fd, struct stat const& status) noexcept;
  OpenReferenceFile(OpenReferenceFile&& other) noexcept;
  OpenReferenceFile& operator=(OpenReferenceFile&&) = delete;
  OpenReferenceFile(OpenReferenceFile const&) = delete;
  OpenReferenceFile& operator=(OpenReferenceFile const&) = delete;
  ~OpenReferenceFile();

  std::wstring const& path() const noexcept { return path_; }       // as FindReferenceFile's `path`
  std::string const& native() const noexcept { return native_; }   // as its `native`
  int fd() const noexcept { return fd_; }
  struct stat const& status() const noexcept { return status_; }  // what fstat says of it
  // The descriptor, for a caller that closes it; this no longer does.
  int Release() noexcept;

 private:
  std::wstring path_;
  std::string native_;
  int fd_;
  struct stat status_;
};

// The file at the first search place, when it opens there as written and
// is a regular file; else nothing, and the caller searches as before.
// Opened without blocking, so that a pipe standing there is not waited on.
KORV_HOST_API std::optional<OpenReferenceFile> OpenAtFirstSearchPlace(std::wstring const& savedPath,
                                                                      std::wstring const& parentFolder);

}  // namespace Korv::Xref
