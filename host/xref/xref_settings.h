#pragma once

// The host's settings for finding and loading attached drawings. Process
// wide, main thread only; a host session (or a test) sets them and puts
// them back.
//
// The reference search path is the last place the host looks for an
// attached drawing's file, after the saved path, the saved path taken
// against the parent drawing's folder, and the file name in that folder.
// On first use it holds the folders of the KORV_XREF_PATH environment
// variable (host paths separated by ';'; empty entries are skipped).

#include <string>
#include <vector>

#include "host/export.h"
#include "host/platform/path_mapping.h"
#include "host/rx/error_status.h"

namespace Korv::Xref {

// Statuses of the reference loader, given as the read substatus of a
// reference that could not be loaded (beside the drawing-file read errors
// of host/db/error_status.h).
// The reference lies deeper than MaxNestingDepth() below the host drawing.
inline constexpr ErrorStatus eXrefNestingTooDeep = static_cast<ErrorStatus>(3300);
// The saved path cannot name a file: a character file names cannot hold,
// or longer than the platform allows (kMaxPathLength).
inline constexpr ErrorStatus eXrefBadPath = static_cast<ErrorStatus>(3301);
// The id names no attached drawing's block of a drawing loaded here.
inline constexpr ErrorStatus eXrefNotAReference = static_cast<ErrorStatus>(3302);
// No reference of that block name.
inline constexpr ErrorStatus eXrefNameNotFound = static_cast<ErrorStatus>(3303);

using Korv::Platform::kMaxPathLength;

class KORV_HOST_API Settings {
 public:
  // The process's settings.
  static Settings& Instance();

  std::vector<std::wstring> const& SearchPath() const noexcept { return searchPath_; }
  void SetSearchPath(std::vector<std::wstring> folders) { searchPath_ = std::move(folders); }
  // Reads "Z:\a;Z:\b" into the search path (replacing it).
  void SetSearchPathFromSetting(std::wstring const& setting);

  // How deep attached drawings are loaded: the host drawing's own
  // references are at depth 1. A reference deeper than this is not loaded
  // (status unresolved, substatus eXrefNestingTooDeep). At least 1.
  int MaxNestingDepth() const noexcept { return maxDepth_; }
  void SetMaxNestingDepth(int depth) noexcept { maxDepth_ = depth < 1 ? 1 : depth > kDeepestNestingDepth ? kDeepestNestingDepth : depth; }
  // The deepest setting taken (loading recurses once per level).
  static constexpr int kDeepestNestingDepth = 256;
  static constexpr int kDefaultMaxNestingDepth = 32;

  // The load control (XLOADCTL) that references are loaded under: 0 the
  // file is read whole and let go, 1 the file stays locked while loaded, 2
  // a copy is read. The value in effect when a reference is loaded stays
  // with that reference (KrEdXrefFileLock reports it).
  int LoadControl() const noexcept { return loadControl_; }
  void SetLoadControl(int value) noexcept { loadControl_ = value < 0 || value > 2 ? 2 : value; }

  // Back to the defaults (the environment's search path, depth 32, load
  // control 2).
  void Reset();

 private:
  Settings();
  std::vector<std::wstring> searchPath_;
  int maxDepth_ = kDefaultMaxNestingDepth;
  int loadControl_ = 2;
};

}  // namespace Korv::Xref
