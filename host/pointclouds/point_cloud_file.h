#pragma once

// Loading a point cloud's file: where it is (looked for as attached
// drawings' files are) and whether it is a point cloud. First-generation
// files (.pcg, .isd) and second-generation scans (.yks) are LAS point files
// whose public header must be whole and consistent; a second-generation
// project (.ykp) must name its scans, and each scan must load. Host-internal.

#include <cstdint>
#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::PointClouds {

struct CloudLoad {
  ErrorStatus status = eOk;
  // Where the file was found (also when it did not load); empty when not.
  std::wstring path;
  // Why it did not load, naming the file; empty on success.
  std::wstring message;
  std::uint64_t pointCount = 0;
};

KORV_HOST_API CloudLoad LoadPointCloudFile(std::wstring const& savedName, std::wstring const& drawingFolder);

}  // namespace Korv::PointClouds
