// Model-review files on disk: their kind by extension, and their header.

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "host/models/model_status.h"
#include "host/models/pellano_file_header.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/path.h"

namespace Korv::Models {
namespace {

// Tells a model-review file's kind from its extension alone, and turns a host path into a parsed
// header or a refusal. The checks ahead of the parser leave through Refuse with a status and a
// text; once bytes are read, ReadPellanoHeader decides the outcome, given the kind the extension
// promises.
PellanoHeaderResult Refuse(ErrorStatus status, std::string error) {
  PellanoHeaderResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

}  // namespace

std::optional<ModelFileKind> ModelFileKindOf(std::wstring const& fileName) {
  std::wstring const extension = Util::Path::GetExtension(fileName);
  if (Util::Order(extension, L".PLD", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return ModelFileKind::kModel;
  if (Util::Order(extension, L".PLC", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return ModelFileKind::kCollection;
  return std::nullopt;
}

PellanoHeaderResult ReadPellanoHeaderFile(std::wstring const& hostPath) {
  std::optional<std::string> const native = Platform::ToNativePath(hostPath);
  std::error_code error;
  // The error_code overloads return false instead of throwing, so a lookup that fails counts as
  // not found.
  if (!native || !std::filesystem::exists(*native, error)) return Refuse(eModelFileNotFound, "no such file");
  if (!std::filesystem::is_regular_file(*native, error)) return Refuse(eModelFileUnreadable, "not a file");
  std::ifstream in(*native, std::ios::binary);
  if (!in) return Refuse(eModelFileUnreadable, "cannot be read");
  std::vector<unsigned char> bytes(kPellanoMaxHeaderSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets eof and fail but not bad, so it still reaches the parser,
  // with gcount() as its real length (0 for an empty file).
  if (in.bad()) return Refuse(eModelFileUnreadable, "cannot be read");
  return ReadPellanoHeader(bytes.data(), static_cast<std::size_t>(in.gcount()), ModelFileKindOf(hostPath));
}

}  // namespace Korv::Models
