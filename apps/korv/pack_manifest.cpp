/*
 * Turns a pack manifest into indented JSON text ending in a newline, with its keys in the order
 * written here and null where a packed file has no checksum or a missing one has no known path.
 */
#include "apps/korv/pack_manifest.h"

#include <nlohmann/json.hpp>

#include "apps/korv/dependency_report.h"
#include "apps/korv/report_output.h"

namespace Korv::Cli {

std::string ManifestJson(PackManifest const& manifest) {
  using Json = nlohmann::ordered_json;
  // Starts as an array rather than a default null value, so that a manifest with no files gives
  // [].
  Json files = Json::array();
  for (PackedFile const& file : manifest.files) {
    files.push_back({{"path", file.path},
                     {"kind", KindName(file.type)},
                     {"original", file.original},
                     {"checksum", file.checksum != 0 ? Json(ChecksumText(file.checksum)) : Json(nullptr)},
                     {"size", file.size},
                     {"rewrittenReferences", file.rewritten}});
  }
  Json missing = Json::array();
  for (MissingFile const& file : manifest.missing) {
    missing.push_back({{"kind", KindName(file.type)},
                       {"name", file.name},
                       {"original", file.original.empty() ? Json(nullptr) : Json(file.original)},
                       {"referencedBy", file.referencedBy}});
  }
  // The two lists are moved in, so files and missing must not be read after this.
  Json const document = {{"schema", kPackManifestSchema},   {"version", kPackManifestVersion},
                         {"root", manifest.root},            {"drawings", manifest.drawings},
                         {"files", std::move(files)},        {"missing", std::move(missing)}};
  // Names and paths may hold bytes that are not UTF-8: kept as replacement
  // characters rather than refused.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace Korv::Cli
