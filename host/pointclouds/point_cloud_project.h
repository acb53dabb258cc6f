#pragma once

// The second generation's point-cloud files (docs/point-clouds.md): a
// project (.ykp) is a UTF-8 JSON document that names its scans, and a scan
// (.yks) is a LAS point file (host/pointclouds/las_header.h).
//
//   {"format": "korv-point-cloud-project", "version": 1,
//    "scans": [{"file": "scans/east.yks"}, {"file": "scans/west.yks"}]}
//
// Scan names are relative to the project's folder (or absolute host paths)
// and each one is unique without regard to case. The reader takes the text,
// not a file, so that it can be fuzzed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.h"

namespace Korv::PointClouds {

struct ProjectRead {
  bool ok = false;
  std::vector<std::wstring> scans;
  std::wstring cause;
};

// The largest project file the host reads.
inline constexpr std::size_t kMaxProjectBytes = 1 << 20;

KORV_HOST_API ProjectRead ReadPointCloudProject(std::string_view text);

}  // namespace Korv::PointClouds
