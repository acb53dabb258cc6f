#pragma once

// The bytes of a model-review file, as docs/models.md lays them out, for
// tests and benchmarks: a right header by default, and every field at hand
// to make a wrong one. Header-only.

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "host/models/pellano_file_header.h"

namespace Korv::Models::Testing {

struct ModelFile {
  std::string magic = "PLMD";  // "PLMC" for a collection
  std::uint16_t version = kPellanoFileVersion;
  std::uint16_t headerSize = static_cast<std::uint16_t>(kPellanoFixedHeaderSize);
  std::uint32_t elementCount = 12;
  std::array<double, 6> bounds{0, 0, 0, 10, 20, 3};
  std::string title = "Office building";
  // When set, the title size field says this instead of the title's length.
  std::int64_t titleSizeField = -1;

  std::string Bytes() const {
    std::string out = magic.substr(0, 4);
    out.resize(4, ' ');
    auto put = [&out](std::uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(version, 2);
    put(headerSize, 2);
    put(elementCount, 4);
    put(titleSizeField >= 0 ? static_cast<std::uint64_t>(titleSizeField) : title.size(), 4);
    for (double const bound : bounds) put(std::bit_cast<std::uint64_t>(bound), 8);
    return out + title;
  }
};

inline ModelFile Collection() {
  ModelFile file;
  file.magic = "PLMC";
  file.title = "Site survey";
  return file;
}

}  // namespace Korv::Models::Testing
