#pragma once

// The public header block of a LAS point file (versions 1.0 to 1.4), read
// by hand: it is small, fixed and public. The host reads it to tell a point
// cloud from a file of another kind and to know how many points the file
// holds; no point record is read. The reader takes bytes, not a file, so
// that it can be fuzzed; it never reads past `size` and checks every field
// it relies on against `fileSize`.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/export.h"

namespace Korv::PointClouds {

struct LasHeader {
  int versionMajor = 0;
  int versionMinor = 0;
  int pointFormat = 0;
  std::uint32_t headerSize = 0;
  std::uint32_t pointOffset = 0;
  std::uint32_t recordLength = 0;
  std::uint64_t pointCount = 0;
  double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
};

struct LasHeaderRead {
  bool ok = false;
  LasHeader header;
  // Why the bytes are not a LAS file's (when not ok).
  std::wstring cause;
};

// The most bytes of a file the reader looks at (the 1.4 header).
inline constexpr std::size_t kLasHeaderBytes = 375;

// `bytes` holds the file's first `size` bytes (at most kLasHeaderBytes are
// looked at); `fileSize` is the whole file's size, so that a file cut short
// is told apart from a whole one.
KORV_HOST_API LasHeaderRead ReadLasHeader(unsigned char const* bytes, std::size_t size, std::uint64_t fileSize);

}  // namespace Korv::PointClouds
