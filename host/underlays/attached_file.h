#pragma once

// Reading the files that underlays and point clouds attach: where a saved
// name leads on disk, and the first bytes of a file, with the failures a
// definition reports when it cannot load (host/underlays/underlay_status.h).
// Host-internal.

#include <cstddef>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::Underlays {

// Where a definition's file is: found (its host and native paths), or why
// not, with a message that names the file and the cause.
struct FileLookup {
  ErrorStatus status = eOk;
  std::wstring path;
  std::string native;
  std::wstring message;
};

// Looks for the file as attached drawings are looked for (the saved name
// as it stands, against the drawing's folder, its file name in that folder,
// then the reference search path), and checks that it is a regular file
// that can be opened for reading: eFileNotFound, eFileUnreadable (a folder,
// no read permission).
KORV_HOST_API FileLookup FindAttachedFile(std::wstring const& savedName, std::wstring const& drawingFolder);

// The first `count` bytes of the file (fewer when it is shorter): eOk, or
// eFileUnreadable when it cannot be read.
KORV_HOST_API ErrorStatus ReadFilePrefix(std::string const& native, std::size_t count,
                                         std::vector<unsigned char>& bytes);

}  // namespace Korv::Underlays
