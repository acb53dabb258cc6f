// The header reader itself: bytes in, a header or the reason out. It
// depends on nothing else of the host, so that the fuzz target builds it alone.

#include "host/models/pellano_file_header.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "host/models/model_status.h"

namespace Korv::Models {
namespace {

// The first four bytes decide the kind; the extension is only compared with it afterwards.
constexpr std::string_view kModelMagic = "PLMD";
constexpr std::string_view kCollectionMagic = "PLMC";

// Little-endian fields, whatever the machine's order.
std::uint16_t U16(unsigned char const* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before the shift: as an int, a top byte of 0x80 or more shifted
// by 24 would reach the sign bit.
std::uint32_t U32(unsigned char const* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The low half comes first; the bits are then taken over as they are, so NaN and infinity can come
// out and the caller has to test for them.
double F64(unsigned char const* p) {
  std::uint64_t const bits = static_cast<std::uint64_t>(U32(p)) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
  return std::bit_cast<double>(bits);
}

PellanoHeaderResult Refuse(ErrorStatus status, std::string error) {
  PellanoHeaderResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

const char* KindName(ModelFileKind kind) { return kind == ModelFileKind::kModel ? "model (.PLD)" : "collection (.PLC)"; }

}  // namespace

PellanoHeaderResult ReadPellanoHeader(unsigned char const* data, std::size_t size,
                                      std::optional<ModelFileKind> expected) {
  // Fewer than four bytes cannot hold the magic, so this is no model file, not a damaged one.
  if (data == nullptr || size < 4) return Refuse(eModelFileNotAModel, "not a model-review file (too short)");
  std::string_view const magic(reinterpret_cast<const char*>(data), 4);
  PellanoFileHeader header;
  if (magic == kModelMagic) {
    header.kind = ModelFileKind::kModel;
  } else if (magic == kCollectionMagic) {
    header.kind = ModelFileKind::kCollection;
  } else {
    return Refuse(eModelFileNotAModel, "not a model-review file");
  }
  // Without an expected kind, either is accepted.
  if (expected && *expected != header.kind) {
    return Refuse(eModelFileNotAModel, std::string("a ") + KindName(header.kind) + " file named as a " +
                                           KindName(*expected) + " file");
  }
  // Past this check every fixed field is within the data: the last bound starts at 16 + 8 * 5 = 56
  // and ends at byte 63.
  if (size < kPellanoFixedHeaderSize) return Refuse(eModelFileInvalid, "the header is cut short");
  header.version = U16(data + 4);
  // Tested before the header size, so a newer format that also changed its size is reported as a
  // version.
  if (header.version != kPellanoFileVersion) {
    return Refuse(eModelFileVersion, "format version " + std::to_string(header.version) + " (this host reads " +
                                         std::to_string(kPellanoFileVersion) + ")");
  }
  if (U16(data + 6) != kPellanoFixedHeaderSize) return Refuse(eModelFileInvalid, "wrong header size");
  header.elementCount = U32(data + 8);
  std::uint32_t const titleSize = U32(data + 12);
  if (titleSize > kPellanoMaxTitleSize) return Refuse(eModelFileInvalid, "the title is too long");
  // Subtracting cannot wrap, as size is at least 64 here. With 70 bytes and a title of 10, 6 < 10
  // refuses the file.
  if (size - kPellanoFixedHeaderSize < titleSize) return Refuse(eModelFileInvalid, "the title is cut short");
  for (std::size_t i = 0; i < header.bounds.size(); ++i) {
    header.bounds[i] = F64(data + 16 + 8 * i);
    if (!std::isfinite(header.bounds[i])) return Refuse(eModelFileInvalid, "the bounds are not finite");
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Equal values pass, so a flat model is allowed. NaN would pass too, had the loop above not
    // refused it.
    if (header.bounds[axis] > header.bounds[axis + 3]) return Refuse(eModelFileInvalid, "the bounds are inside out");
  }
  // Copied by length without checking the encoding; a zero byte does not end it.
  header.title.assign(reinterpret_cast<const char*>(data + kPellanoFixedHeaderSize), titleSize);
  PellanoHeaderResult result;
  result.header = std::move(header);
  return result;
}

}  // namespace Korv::Models
