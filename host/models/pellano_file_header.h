#pragma once

// The header of a model-review file, read by hand (docs/models.md gives the
// layout): a ".PLD" file holds one model, a ".PLC" file a collection of
// models. Loading a model definition reads this header and nothing more, so
// a wrong file (another format, the other kind, a cut or damaged header) is
// told from a right one before anything is shown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::Models {

enum class ModelFileKind { kModel, kCollection };

struct PellanoFileHeader {
  ModelFileKind kind = ModelFileKind::kModel;
  std::uint16_t version = 0;
  std::uint32_t elementCount = 0;
  // Minimum x, y, z, then maximum x, y, z, in drawing units.
  std::array<double, 6> bounds{};
  // UTF-8, as the file holds it.
  std::string title;
};

// The one version this host reads, and the fixed part's size in bytes.
inline constexpr std::uint16_t kPellanoFileVersion = 1;
inline constexpr std::size_t kPellanoFixedHeaderSize = 64;
// The longest title a header may give; with the fixed part, all a reader
// ever needs of a file.
inline constexpr std::uint32_t kPellanoMaxTitleSize = 1024;
inline constexpr std::size_t kPellanoMaxHeaderSize = kPellanoFixedHeaderSize + kPellanoMaxTitleSize;

struct PellanoHeaderResult {
  ErrorStatus status = eOk;
  // Set when status is eOk.
  std::optional<PellanoFileHeader> header;
  // Why the bytes are no header, for people ("not a model-review file").
  std::string error;
};

// Reads a header from the first `size` bytes of a file (more than
// kPellanoMaxHeaderSize bytes are never looked at). `expected` is the kind
// the file's extension names; a header of the other kind is refused
// (eModelFileNotAModel). Never reads outside the bytes given.
KORV_HOST_API PellanoHeaderResult ReadPellanoHeader(unsigned char const* data, std::size_t size,
                                                    std::optional<ModelFileKind> expected);

// The kind a file name's extension names (".PLD", ".PLC", any case), or none.
KORV_HOST_API std::optional<ModelFileKind> ModelFileKindOf(std::wstring const& fileName);

// Reads the header of the file at a host path: eModelFileNotFound,
// eModelFileUnreadable (a folder, no read access), or what ReadPellanoHeader
// answers for its first bytes. The kind expected is the path's extension's.
KORV_HOST_API PellanoHeaderResult ReadPellanoHeaderFile(std::wstring const& hostPath);

}  // namespace Korv::Models
