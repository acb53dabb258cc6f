/*
 * Checks a project's text step by step, from size through JSON, format and version to its scans,
 * and collects the scan names in file order. The first check that fails decides the cause, worded
 * to follow a file name and a colon. No file is touched here; finding and loading the scans is
 * left to the caller.
 */
#include "host/pointclouds/point_cloud_project.h"

#include <nlohmann/json.hpp>

#include "host/util/order.h"
#include "host/util/strings.h"

namespace Korv::PointClouds {
namespace {

ProjectRead Fail(std::wstring cause) {
  ProjectRead read;
  read.cause = std::move(cause);
  return read;
}

}  // namespace

ProjectRead ReadPointCloudProject(std::string_view text) {
  if (text.empty()) return Fail(L"is empty");
  if (text.size() > kMaxProjectBytes) return Fail(L"is larger than a point-cloud project may be");
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  nlohmann::json const document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return Fail(L"is not a point-cloud project (not JSON, or cut short)");
  if (!document.is_object()) return Fail(L"is not a point-cloud project");
  auto const format = document.find("format");
  if (format == document.end() || !format->is_string() || *format != "korv-point-cloud-project") {
    return Fail(L"is not a point-cloud project");
  }
  auto const version = document.find("version");
  // The integer test comes first because JSON 1.0 would compare equal to 1.
  if (version == document.end() || !version->is_number_integer() || *version != 1) {
    return Fail(L"has a project version this host does not read");
  }
  auto const scans = document.find("scans");
  if (scans == document.end() || !scans->is_array() || scans->empty()) return Fail(L"names no scans");
  ProjectRead read;
  for (nlohmann::json const& scan : *scans) {
    auto const file = scan.is_object() ? scan.find("file") : scan.end();
    // The order matters: file is dereferenced only once it is known to exist.
    if (!scan.is_object() || file == scan.end() || !file->is_string() || file->get_ref<std::string const&>().empty()) {
      return Fail(L"has a scan without a file name");
    }
    std::wstring name = Util::MakeWideString(file->get_ref<std::string const&>());
    for (std::wstring const& known : read.scans) {
      if (Util::Order(known, name, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
        return Fail(L"names the scan " + name + L" twice");
      }
    }
    read.scans.push_back(std::move(name));
  }
  // Set last; each refusal returns a fresh result, so a caller never gets part of a scan list.
  read.ok = true;
  return read;
}

}  // namespace Korv::PointClouds
