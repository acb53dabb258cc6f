#pragma once

// What korv pack asks of its client for one packed copy of a drawing: each
// reference of the drawing itself (not of the drawings it attaches) whose
// file is packed gets the path from the copy's folder to the packed file as
// its saved path, through the module's operations, so that the bundle opens
// wherever it is unpacked.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xrefservice/records/file_type.h"

namespace Korv::Cli {

// Where a file is packed: the host path of its packed copy, given the host
// path the module resolves for a reference; empty for a file not packed
// (missing, or not one of the bundle's).
using PackedPlace = std::function<std::optional<std::wstring>(std::wstring const& resolvedPath)>;

struct RewrittenReference {
  Attachment::FileType::Enum type = Attachment::FileType::Other;
  // The file's name as the module gives it.
  std::wstring name;
  // The packed copy's host path, and the relative path stored for it.
  std::wstring packedPath;
  std::wstring savedPath;
  // False when the host could not relate the two paths or refused the new
  // path; the reference is then left pointing where it did.
  bool done = false;
};

}  // namespace Korv::Cli
