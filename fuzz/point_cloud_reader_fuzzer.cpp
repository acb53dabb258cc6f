// Fuzz target of the point-cloud readers: the LAS public header (the input
// as a file's first bytes, its length as the file's size, and once more as
// a longer file) and the second generation's project text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/pointclouds/las_header.h"
#include "host/pointclouds/point_cloud_project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Korv::PointClouds::ReadLasHeader(data, size, size);
  Korv::PointClouds::ReadLasHeader(data, size, std::uint64_t{size} * 1000 + 7);
  Korv::PointClouds::ReadPointCloudProject(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
