#pragma once

// The manifest korv pack writes at the top of a bundle, korv-pack.json:
// each packed file with its place in the bundle, kind, original path and
// checksum (the module's, as korv deps shows it), and the files the
// drawings refer to that were not there to pack. The schema is described
// in docs/korv.md ("korv pack"); a change that is not an added key raises
// kPackManifestVersion.

#include <cstdint>
#include <string>
#include <vector>

#include "xrefservice/records/file_type.h"

namespace Korv::Cli {

inline constexpr char kPackManifestName[] = "korv-pack.json";
inline constexpr char kPackManifestSchema[] = "korv-pack";
inline constexpr int kPackManifestVersion = 1;

struct PackedFile {
  // Relative to the bundle's top, folders separated by '/'.
  std::string path;
  // ActiveDwg for a drawing given on the command line.
  Attachment::FileType::Enum type = Attachment::FileType::Other;
  // The native absolute path it was packed from.
  std::string original;
  // The packed copy's checksum as the module gives it; 0 for none.
  std::int64_t checksum = 0;
  std::uintmax_t size = 0;
  // References of a packed drawing whose saved paths were made relative.
  std::size_t rewritten = 0;
};

struct MissingFile {
  Attachment::FileType::Enum type = Attachment::FileType::Other;
  // The file's name, or the definition's display name when it names none.
  std::string name;
  // Where the module looked for it (native when it can be, else the host
  // path); empty when it gives no path.
  std::string original;
  // The packed drawing that refers to it (its bundle path).
  std::string referencedBy;
};

struct PackManifest {
  // The native folder whose structure the bundle keeps.
  std::string root;
  // The drawings given, by their bundle paths, in order.
  std::vector<std::string> drawings;
  // In bundle path order.
  std::vector<PackedFile> files;
  std::vector<MissingFile> missing;
};

std::string ManifestJson(PackManifest const& manifest);

}  // namespace Korv::Cli
