/*
 * Finds a point cloud's file, picks a reader by its extension and turns the outcome into a
 * CloudLoad. LoadPointCloudFile resolves the saved name, then hands a .ykp to LoadProject and
 * everything else to LoadLas. LoadProject sends each scan through the same lookup and LoadLas, so
 * a project named as a scan is read as a LAS file, not opened as a project. The first failure ends
 * the load, and its cause travels back in the message.
 */
#include "host/pointclouds/point_cloud_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/pointclouds/las_header.h"
#include "host/pointclouds/point_cloud_project.h"
#include "host/underlays/attached_file.h"
#include "host/underlays/underlay_status.h"
#include "host/util/order.h"
#include "host/util/path.h"

namespace Korv::PointClouds {
namespace {

using Underlays::FileLookup;

CloudLoad Failed(ErrorStatus status, std::wstring path, std::wstring message) {
  CloudLoad load;
  load.status = status;
  load.path = std::move(path);
  load.message = std::move(message);
  return load;
}

CloudLoad LoadLas(FileLookup const& found) {
  std::vector<unsigned char> head;
  // Only the head of the file is read. The size is asked for separately, so the header's claims
  // can be held against the whole file without reading its points.
  if (Underlays::ReadFilePrefix(found.native, kLasHeaderBytes, head) != eOk) {
    return Failed(Underlays::eFileUnreadable, found.path, found.path + L": cannot be read.");
  }
  std::error_code error;
  std::uintmax_t const size = std::filesystem::file_size(found.native, error);
  if (error) return Failed(Underlays::eFileUnreadable, found.path, found.path + L": cannot be read.");
  LasHeaderRead const read = ReadLasHeader(head.data(), head.size(), size);
  if (!read.ok) return Failed(Underlays::eNotThatFormat, found.path, found.path + L": " + read.cause + L".");
  CloudLoad load;
  load.path = found.path;
  load.pointCount = read.header.pointCount;
  return load;
}

CloudLoad LoadProject(FileLookup const& found) {
  std::error_code error;
  std::uintmax_t const size = std::filesystem::file_size(found.native, error);
  if (error) return Failed(Underlays::eFileUnreadable, found.path, found.path + L": cannot be read.");
  // Checked before reading, so an oversized file is not pulled into memory.
  if (size > kMaxProjectBytes) {
    return Failed(Underlays::eNotThatFormat, found.path, found.path + L": is larger than a point-cloud project may be.");
  }
  std::ifstream in(found.native, std::ios::binary);
  std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Failed(Underlays::eFileUnreadable, found.path, found.path + L": cannot be read.");
  ProjectRead const project = ReadPointCloudProject(text);
  if (!project.ok) return Failed(Underlays::eNotThatFormat, found.path, found.path + L": " + project.cause + L".");
  CloudLoad load;
  load.path = found.path;
  std::wstring const folder = Util::Path::GetDirectoryName(found.path);
  for (std::wstring const& scan : project.scans) {
    // A relative scan is joined to the project's folder, not the drawing's; a rooted one is looked
    // up as written.
    FileLookup const scanFile = Underlays::FindAttachedFile(Util::Path::IsPathRooted(scan) ? scan : Util::CombineRelative(folder, scan), folder);
    if (scanFile.status != eOk) {
      // The status is the scan's, but the path stays the project's. Failed starts a new CloudLoad,
      // so points already summed are dropped.
      return Failed(scanFile.status, found.path, found.path + L": its scan " + scan + L" does not load (" + scanFile.message + L")");
    }
    CloudLoad const scanLoad = LoadLas(scanFile);
    if (scanLoad.status != eOk) {
      return Failed(scanLoad.status, found.path, found.path + L": its scan " + scan + L" does not load (" + scanLoad.message + L")");
    }
    // Two scans of 4 and 6 points make a project of 10.
    load.pointCount += scanLoad.pointCount;
  }
  return load;
}

}  // namespace

CloudLoad LoadPointCloudFile(std::wstring const& savedName, std::wstring const& drawingFolder) {
  FileLookup const found = Underlays::FindAttachedFile(savedName, drawingFolder);
  if (found.status != eOk) return Failed(found.status, found.path, found.message);
  // The extension comes from the file found, not the saved name, and .YKP counts as .ykp.
  bool const project = Util::Order(Util::Path::GetExtension(found.path), L".ykp", Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
  return project ? LoadProject(found) : LoadLas(found);
}

}  // namespace Korv::PointClouds
