// libFuzzer target of the image header readers: any bytes give eOk with a
// sane header or a status, and never a crash, a leak or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "host/images/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Korv::Images::ImageHeader header;
  if (Korv::Images::ReadImageHeader(std::span<unsigned char const>(data, size), header) == Korv::eOk) {
    if (header.width <= 0 || header.height <= 0 || header.colorDepth <= 0 || header.fileType.empty()) std::abort();
  }
  return 0;
}
