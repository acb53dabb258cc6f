#pragma once

// The signatures by which KrDgnIO.zdx recognises a DGN file: the compound
// document header that version 8 files are stored in, or the design-file
// header element that opens a version 7 file (element type 9 of level 8,
// 2D or 3D, followed by its word count). Nothing else of the file is read.

#include <cstddef>

namespace Korv::Underlays::Dgn {

inline bool HasDgnSignature(unsigned char const* bytes, std::size_t size) noexcept {
  if (bytes == nullptr) return false;
  static constexpr unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (size >= sizeof kCompound) {
    bool compound = true;
    for (std::size_t i = 0; i < sizeof kCompound; ++i) compound = compound && bytes[i] == kCompound[i];
    if (compound) return true;
  }
  return size >= 4 && (bytes[0] == 0x08 || bytes[0] == 0xC8) && bytes[1] == 0x09 && bytes[2] == 0xFE &&
         bytes[3] == 0x02;
}

}  // namespace Korv::Underlays::Dgn
