#pragma once

// What the host learns of a raster image from its file's header, without
// decoding pixels: the format, the size in pixels, the colour depth and
// organisation, and the resolution the file states.
//
// PNG, BMP, GIF and TGA headers are read by stb_image (stbi_info), JPEG by
// libjpeg, TIFF by libtiff; nothing here parses a format by hand beyond
// telling formats apart by their first bytes. Readers take the bytes from a
// ByteSource, so that files and memory (the fuzz target) go the same way.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

// How an image's pixels are organised.
enum KrGiImageOrg : int {
  kInvalidOrg = 0,
  kBitonal = 1,
  kPalette = 2,
  kGray = 3,
  kRGB = 4,
  kRGBA = 5,
};

namespace Korv::Images {

// The unit a file's resolution is stated in.
enum class ResolutionUnit { kNone, kInch, kCentimeter };

struct ImageHeader {
  // "PNG", "JPEG", "BMP", "GIF", "TGA" or "TIFF".
  std::wstring fileType;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Bits per pixel.
  std::int32_t colorDepth = 0;
  KrGiImageOrg organization = kInvalidOrg;
  // Pixels per unit, as the file states them (0 when it states none).
  double xResolution = 0;
  double yResolution = 0;
  ResolutionUnit resolutionUnit = ResolutionUnit::kNone;
};

// Bytes read from the start of something, with seeking. Not copyable.
class KORV_HOST_API ByteSource {
 public:
  ByteSource() = default;
  ByteSource(ByteSource const&) = delete;
  ByteSource& operator=(ByteSource const&) = delete;
  virtual ~ByteSource();
  // Reads up to `size` bytes at the position and moves past them; answers
  // how many were read (0 at the end or on a failure).
  virtual std::size_t Read(void* data, std::size_t size) = 0;
  // Moves to an absolute position; false when it lies past the end.
  virtual bool Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual std::uint64_t Size() const = 0;
};

// Reads the header: eOk with `header` filled, or eImageFileNotAnImage (no
// format the host reads, an empty source), eImageFileDamaged (a known
// format whose header is cut short or broken). `header` is left as it was
// on failure. Never throws on any input.
KORV_HOST_API ErrorStatus ReadImageHeader(ByteSource& source, ImageHeader& header);
KORV_HOST_API ErrorStatus ReadImageHeader(std::span<unsigned char const> bytes, ImageHeader& header);
// The same for a native file: eImageFileNotFound when there is none,
// eImageFileUnreadable for a folder or a file that cannot be opened for
// reading, then the statuses above.
KORV_HOST_API ErrorStatus ReadImageFileHeader(std::string const& nativePath, ImageHeader& header);

// The file a header was read from, as its open handle saw it (so that a
// later check for a change compares against exactly what was read).
struct ImageFileStamp {
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t size = -1;
};
// The same, telling also the time and size of the file read; `stamp` is
// filled whenever the file could be opened (on eOk at least).
KORV_HOST_API ErrorStatus ReadImageFileHeader(std::string const& nativePath, ImageHeader& header,
                                              ImageFileStamp& stamp);
// The same for a regular file already open (`fd`, which is closed; `status`
// is what fstat says of it).
KORV_HOST_API ErrorStatus ReadImageFileHeader(int fd, struct stat const& status, ImageHeader& header,
                                              ImageFileStamp& stamp);

}  // namespace Korv::Images
