// Fuzz target of the model-review file header reader: any bytes, named as
// either kind or as none, must give a status (a header only with eOk),
// never a crash or a read past the bytes given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "host/models/pellano_file_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Korv::Models::ModelFileKind;
  for (std::optional<ModelFileKind> const kind :
       {std::optional<ModelFileKind>(), std::optional<ModelFileKind>(ModelFileKind::kModel),
        std::optional<ModelFileKind>(ModelFileKind::kCollection)}) {
    Korv::Models::PellanoHeaderResult const result = Korv::Models::ReadPellanoHeader(data, size, kind);
    if ((result.status == Korv::eOk) != result.header.has_value()) std::abort();
    if (result.status != Korv::eOk && result.error.empty()) std::abort();
    if (result.header && result.header->title.size() > Korv::Models::kPellanoMaxTitleSize) std::abort();
  }
  return 0;
}
