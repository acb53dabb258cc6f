#include "host/underlays/attached_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/underlays/underlay_status.h"
#include "host/util/strings.h"
#include "host/xref/first_search_place.h"
#include "host/xref/reference_set.h"

namespace Korv::Underlays {

FileLookup FindAttachedFile(std::wstring const& savedName, std::wstring const& drawingFolder) {
  FileLookup lookup;
  if (savedName.empty()) {
    lookup.status = eFileNotFound;
    lookup.message = L"No file name.";
    return lookup;
  }
  // A regular file that opens where the search looks first is what it
  // finds, and that open tells that it can be read.
  std::optional<Xref::OpenReferenceFile> const opened = Xref::OpenAtFirstSearchPlace(savedName, drawingFolder);
  if (opened) {
    lookup.path = opened->path();
    lookup.native = opened->native();
    return lookup;
  }
  Xref::FoundFile const found = Xref::FindReferenceFile(savedName, drawingFolder);
  if (!found.found || found.native.empty()) {
    lookup.status = eFileNotFound;
    lookup.message = savedName + L": file not found.";
    return lookup;
  }
  lookup.path = found.path;
  lookup.native = found.native;
  auto isFolder = [&] {
    lookup.status = eFileUnreadable;
    lookup.message = found.path + L": is a folder, not a file.";
    return lookup;
  };
  // One open tells that it is there and can be read, and its handle what it
  // is (a folder opens too). Without blocking, so that a pipe standing
  // where the file should is not waited on.
  struct stat info {};
  if (int const fd = ::open(found.native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    bool const folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    return folder ? isFolder() : lookup;
  }
  int const error = errno;
  if (::stat(found.native.c_str(), &info) != 0) {
    lookup.status = eFileNotFound;
    lookup.message = found.path + L": file not found.";
  } else if (S_ISDIR(info.st_mode)) {
    return isFolder();
  } else {
    lookup.status = eFileUnreadable;
    lookup.message = found.path + L": cannot be read (" + Util::MakeWideString(std::strerror(error)) + L").";
  }
  return lookup;
}

ErrorStatus ReadFilePrefix(std::string const& native, std::size_t count, std::vector<unsigned char>& bytes) {
  bytes.assign(count, 0);
  std::ifstream in(native, std::ios::binary);
  if (!in) return eFileUnreadable;
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  if (in.bad()) return eFileUnreadable;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return eOk;
}

}  // namespace Korv::Underlays
