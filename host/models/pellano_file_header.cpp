#include "host/models/pellano_file_header.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <filesystem>
#include <vector>

#include "host/models/model_status.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/path.h"

namespace Korv::Models {
namespace {

constexpr std::string_view kModelMagic = "PLMD";
constexpr std::string_view kCollectionMagic = "PLMC";

// Little-endian fields, whatever the machine's order.
std::uint16_t U16(unsigned char const* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(unsigned char const* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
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
  if (expected && *expected != header.kind) {
    return Refuse(eModelFileNotAModel, std::string("a ") + KindName(header.kind) + " file named as a " +
                                           KindName(*expected) + " file");
  }
  if (size < kPellanoFixedHeaderSize) return Refuse(eModelFileInvalid, "the header is cut short");
  header.version = U16(data + 4);
  if (header.version != kPellanoFileVersion) {
    return Refuse(eModelFileVersion, "format version " + std::to_string(header.version) + " (this host reads " +
                                         std::to_string(kPellanoFileVersion) + ")");
  }
  if (U16(data + 6) != kPellanoFixedHeaderSize) return Refuse(eModelFileInvalid, "wrong header size");
  header.elementCount = U32(data + 8);
  std::uint32_t const titleSize = U32(data + 12);
  if (titleSize > kPellanoMaxTitleSize) return Refuse(eModelFileInvalid, "the title is too long");
  if (size - kPellanoFixedHeaderSize < titleSize) return Refuse(eModelFileInvalid, "the title is cut short");
  for (std::size_t i = 0; i < header.bounds.size(); ++i) {
    header.bounds[i] = F64(data + 16 + 8 * i);
    if (!std::isfinite(header.bounds[i])) return Refuse(eModelFileInvalid, "the bounds are not finite");
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (header.bounds[axis] > header.bounds[axis + 3]) return Refuse(eModelFileInvalid, "the bounds are inside out");
  }
  header.title.assign(reinterpret_cast<const char*>(data + kPellanoFixedHeaderSize), titleSize);
  PellanoHeaderResult result;
  result.header = std::move(header);
  return result;
}

std::optional<ModelFileKind> ModelFileKindOf(std::wstring const& fileName) {
  std::wstring const extension = Util::Path::GetExtension(fileName);
  if (Util::Order(extension, L".PLD", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return ModelFileKind::kModel;
  if (Util::Order(extension, L".PLC", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return ModelFileKind::kCollection;
  return std::nullopt;
}

PellanoHeaderResult ReadPellanoHeaderFile(std::wstring const& hostPath) {
  std::optional<std::string> const native = Platform::ToNativePath(hostPath);
  std::error_code error;
  if (!native || !std::filesystem::exists(*native, error)) return Refuse(eModelFileNotFound, "no such file");
  if (!std::filesystem::is_regular_file(*native, error)) return Refuse(eModelFileUnreadable, "not a file");
  std::ifstream in(*native, std::ios::binary);
  if (!in) return Refuse(eModelFileUnreadable, "cannot be read");
  std::vector<unsigned char> bytes(kPellanoMaxHeaderSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return Refuse(eModelFileUnreadable, "cannot be read");
  return ReadPellanoHeader(bytes.data(), static_cast<std::size_t>(in.gcount()), ModelFileKindOf(hostPath));
}

}  // namespace Korv::Models
