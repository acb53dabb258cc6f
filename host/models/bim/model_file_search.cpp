/*
 * Lists at most two candidate paths in order of preference and returns the first that exists.
 */
#include "host/models/bim/model_file_search.h"

#include <vector>

#include "host/util/file.h"
#include "host/util/path.h"

namespace KrBim {

std::wstring FindModelFile(std::wstring const& savedPath, std::wstring const& drawingFolder) {
  if (savedPath.empty()) return {};
  std::vector<std::wstring> candidates;
  if (Util::Path::IsPathRooted(savedPath) || drawingFolder.empty()) {
    candidates.push_back(savedPath);
  } else {
    candidates.push_back(Util::CombineRelative(drawingFolder, savedPath));
  }
  // With the drawing in C:\jobs, a saved D:\old\m.bin gives C:\jobs\m.bin, so a model moved beside
  // its drawing is still found.
  if (!drawingFolder.empty()) candidates.push_back(Util::Path::Combine(drawingFolder, Util::Path::GetFileName(savedPath)));
  for (std::wstring const& candidate : candidates) {
    if (Util::File::Exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace KrBim
