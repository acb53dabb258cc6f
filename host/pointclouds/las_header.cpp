/*
 * Turns the first bytes of a LAS file into a LasHeader, or into the first reason why it cannot.
 * ReadLasHeader goes through the fields in an order where each check makes the next read or
 * calculation possible: size and signature, version, header size, point format, record length,
 * bounds and at last the point count against the file's size. The field helpers check nothing
 * themselves, so an offset may be passed to them only after the size test that covers it. A failed
 * read carries a default header and a cause.
 */
#include "host/pointclouds/las_header.h"

#include <cmath>
#include <cstring>

namespace Korv::PointClouds {
namespace {

// Little-endian fields at fixed offsets; the caller has checked the size.
std::uint16_t U16(unsigned char const* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
// overflow.
std::uint32_t U32(unsigned char const* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(unsigned char const* p) { return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32); }
double F64(unsigned char const* p) {
  // The number is put together as an integer first, so the result does not depend on the host's
  // byte order; copying the bits avoids reading through a pointer of the wrong type.
  std::uint64_t const bits = U64(p);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The cause is a predicate without subject or full stop, since the message puts the file's name in
// front of it.
LasHeaderRead Fail(const wchar_t* cause) {
  LasHeaderRead read;
  read.cause = cause;
  return read;
}

// The shortest point record of each point data format (0 to 10).
constexpr std::uint32_t kMinimumRecordLength[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

// Header sizes by minor version: 1.0-1.2 227 bytes, 1.3 235, 1.4 375.
std::uint32_t MinimumHeaderSize(int minor) { return minor <= 2 ? 227 : minor == 3 ? 235 : 375; }

}  // namespace

LasHeaderRead ReadLasHeader(unsigned char const* bytes, std::size_t size, std::uint64_t fileSize) {
  if (bytes == nullptr || size == 0) return Fail(L"is empty");
  if (size < 4 || std::memcmp(bytes, "LASF", 4) != 0) return Fail(L"is not a LAS point file");
  // 227 bytes cover every fixed field up to the last bound, which starts at 219 and takes 8.
  if (size < 227) return Fail(L"is cut short (its header is incomplete)");
  LasHeader header;
  header.versionMajor = bytes[24];
  header.versionMinor = bytes[25];
  if (header.versionMajor != 1 || header.versionMinor > 4) return Fail(L"has a LAS version this host does not read");
  header.headerSize = U16(bytes + 94);
  header.pointOffset = U32(bytes + 96);
  header.pointFormat = bytes[104];
  header.recordLength = U16(bytes + 105);
  if (header.headerSize < MinimumHeaderSize(header.versionMinor)) return Fail(L"has a header too small for its version");
  // The buffer need only reach the smallest header of the version, while the file must hold the
  // header size it declares, which may be larger than the buffer.
  if (size < MinimumHeaderSize(header.versionMinor) || fileSize < header.headerSize) {
    return Fail(L"is cut short (its header is incomplete)");
  }
  // Compressed point data sets the top bits of the format: not readable here.
  if (header.pointFormat > 10) return Fail(L"has a point format this host does not read");
  // The format indexes the table, so its range check has to come first.
  if (header.recordLength < kMinimumRecordLength[header.pointFormat]) return Fail(L"has point records too short for their format");
  if (header.pointOffset < header.headerSize) return Fail(L"has its points inside its header");
  header.pointCount = U32(bytes + 107);
  // The wide count ends at byte 255, inside the 375 bytes already required of a 1.4 header.
  if (header.versionMinor == 4 && header.pointCount == 0) header.pointCount = U64(bytes + 247);

  double const scale[3] = {F64(bytes + 131), F64(bytes + 139), F64(bytes + 147)};
  for (double const s : scale) {
    if (!std::isfinite(s) || s == 0) return Fail(L"has a scale factor of zero or not a number");
  }
  header.maxX = F64(bytes + 179);
  header.minX = F64(bytes + 187);
  header.maxY = F64(bytes + 195);
  header.minY = F64(bytes + 203);
  header.maxZ = F64(bytes + 211);
  header.minZ = F64(bytes + 219);
  double const bounds[6] = {header.minX, header.maxX, header.minY, header.maxY, header.minZ, header.maxZ};
  // This must precede the comparison below, which a NaN would pass because it compares false with
  // everything.
  for (double const b : bounds) {
    if (!std::isfinite(b)) return Fail(L"has bounds that are not numbers");
  }
  if (header.pointCount > 0 && (header.minX > header.maxX || header.minY > header.maxY || header.minZ > header.maxZ)) {
    return Fail(L"has bounds whose minimum exceeds their maximum");
  }
  // The points must all be there: a file cut short is not a point cloud to show.
  if (fileSize < header.pointOffset) return Fail(L"is cut short (before its first point)");
  std::uint64_t const room = fileSize - header.pointOffset;
  // Dividing avoids the overflow that count times length could cause, and the length is at least
  // 20 here. With 100 bytes of room and records of 20, a count of 5 passes and 6 fails; with 93
  // bytes only 4 fit.
  if (header.pointCount > room / header.recordLength) return Fail(L"is cut short (it holds fewer points than it says)");
  LasHeaderRead read;
  read.ok = true;
  read.header = header;
  return read;
}

}  // namespace Korv::PointClouds
