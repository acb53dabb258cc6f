#include "host/images/image_header.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <csetjmp>

#include <jpeglib.h>
#include <stb/stb_image.h>
#include <tiffio.h>

#include "host/images/image_status.h"

namespace Korv::Images {

namespace {

enum class Format { kUnknown, kPartial, kPng, kJpeg, kGif, kBmp, kTiff, kOtherStb };

// Tells formats apart by their first bytes. kPartial: the source is shorter
// than a signature it begins with (a file cut short inside its signature).
Format Sniff(ByteSource& source) {
  std::array<unsigned char, 10> head{};
  source.Seek(0);
  std::size_t const n = source.Read(head.data(), head.size());
  struct Signature {
    Format format;
    std::string_view bytes;
  };
  static constexpr Signature kSignatures[] = {
      {Format::kPng, std::string_view("\x89PNG\r\n\x1a\n", 8)},
      {Format::kJpeg, std::string_view("\xff\xd8\xff", 3)},
      {Format::kGif, std::string_view("GIF8", 4)},
      {Format::kBmp, std::string_view("BM", 2)},
      {Format::kTiff, std::string_view("II*\0", 4)},
      {Format::kTiff, std::string_view("MM\0*", 4)},
      {Format::kTiff, std::string_view("II+\0", 4)},
      {Format::kTiff, std::string_view("MM\0+", 4)},
      // Formats stb_image knows that the host does not read.
      {Format::kOtherStb, std::string_view("8BPS", 4)},
      {Format::kOtherStb, std::string_view("#?RADIANCE", 10)},
      {Format::kOtherStb, std::string_view("#?RGBE", 6)},
      {Format::kOtherStb, std::string_view("\x53\x80\xf6\x34", 4)},
      {Format::kOtherStb, std::string_view("P5", 2)},
      {Format::kOtherStb, std::string_view("P6", 2)},
  };
  for (Signature const& signature : kSignatures) {
    std::size_t const compared = std::min(n, signature.bytes.size());
    if (compared == 0 || std::memcmp(head.data(), signature.bytes.data(), compared) != 0) continue;
    if (compared == signature.bytes.size()) return signature.format;
    if (compared >= 2 && signature.format != Format::kOtherStb) return Format::kPartial;
  }
  return Format::kUnknown;
}

int FirstByte(ByteSource& source) {
  unsigned char first = 0;
  source.Seek(0);
  return source.Read(&first, 1) == 1 ? first : -1;
}

// Whether bytes that no signature names may be a TGA, the one format
// stb_image still tries on them (the others it knows begin with a signature
// Sniff names). Its TGA test refuses at once a colour-map type other than 0
// or 1 and an image type that does not go with it (bytes past the end read
// as 0, as it reads them); asked here first, a file of some other kind needs
// no decoder set up.
bool MayBeTga(ByteSource& source) {
  std::array<unsigned char, 3> head{};
  source.Seek(0);
  source.Read(head.data(), head.size());
  unsigned char const colorMapType = head[1];
  unsigned char const imageType = head[2];
  if (colorMapType > 1) return false;
  if (colorMapType == 1) return imageType == 1 || imageType == 9;
  return imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
}

// How much of a file stb_image is shown: its headers lie at the start, and
// a table it needs before the frame (a palette) within this.
constexpr std::size_t kStbPrefix = 1 << 20;

ErrorStatus ReadWithStb(ByteSource& source, Format format, ImageHeader& header) {
  // From memory, not through stb_image's callbacks: trying one format after
  // another, it rewinds only as far as its own buffer, and past a refill
  // that rewind lands in the middle of the file.
  std::vector<unsigned char> prefix(static_cast<std::size_t>(std::min<std::uint64_t>(source.Size(), kStbPrefix)));
  source.Seek(0);
  prefix.resize(source.Read(prefix.data(), prefix.size()));
  int const length = static_cast<int>(prefix.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (length == 0 || stbi_info_from_memory(prefix.data(), length, &width, &height, &channels) == 0 || width <= 0 ||
      height <= 0 || channels < 1 || channels > 4) {
    return format == Format::kUnknown ? eImageFileNotAnImage : eImageFileDamaged;
  }
  int const bits = stbi_is_16_bit_from_memory(prefix.data(), length) != 0 ? 16 : 8;
  ImageHeader read;
  switch (format) {
    case Format::kPng: read.fileType = L"PNG"; break;
    case Format::kGif: read.fileType = L"GIF"; break;
    case Format::kBmp: read.fileType = L"BMP"; break;
    default: read.fileType = L"TGA"; break;
  }
  read.width = width;
  read.height = height;
  read.colorDepth = channels * bits;
  read.organization = channels <= 2 ? kGray : channels == 3 ? kRGB : kRGBA;
  header = std::move(read);
  return eOk;
}

// JPEG headers are read by libjpeg rather than stb_image: stb_image's
// header scan builds the Huffman tables it meets before the frame header
// and writes past a table's end when a table's counts add up to more than
// 256 codes.
struct JpegSource {
  jpeg_source_mgr manager;
  ByteSource* source;
  std::array<JOCTET, 4096> buffer;
};

void JpegInit(j_decompress_ptr) {}
boolean JpegFill(j_decompress_ptr info) {
  auto* const in = reinterpret_cast<JpegSource*>(info->src);
  std::size_t n = in->source->Read(in->buffer.data(), in->buffer.size());
  if (n == 0) {
    // Past the end: an end-of-image marker, as libjpeg expects of a source
    // that runs dry (the header is then reported incomplete).
    in->buffer[0] = 0xFF;
    in->buffer[1] = JPEG_EOI;
    n = 2;
  }
  in->manager.next_input_byte = in->buffer.data();
  in->manager.bytes_in_buffer = n;
  return TRUE;
}
void JpegSkip(j_decompress_ptr info, long count) {
  auto* const in = reinterpret_cast<JpegSource*>(info->src);
  if (count <= 0) return;
  auto const skip = static_cast<std::size_t>(count);
  if (skip <= in->manager.bytes_in_buffer) {
    in->manager.next_input_byte += skip;
    in->manager.bytes_in_buffer -= skip;
    return;
  }
  std::uint64_t const target = in->source->Position() + (skip - in->manager.bytes_in_buffer);
  in->source->Seek(std::min(target, in->source->Size()));
  in->manager.bytes_in_buffer = 0;
}
void JpegTerm(j_decompress_ptr) {}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}
void JpegQuietLevel(j_common_ptr, int) {}

// Nothing with a destructor lives between the setjmp and libjpeg's calls,
// so the jump back on an error skips no clean-up but jpeg_destroy's.
ErrorStatus ReadWithJpeg(ByteSource& source, ImageHeader& header) {
  source.Seek(0);
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  JpegSource in{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &JpegFail;
  errors.manager.output_message = &JpegQuiet;
  errors.manager.emit_message = &JpegQuietLevel;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return eImageFileDamaged;
  }
  jpeg_create_decompress(&info);
  in.source = &source;
  in.manager.init_source = &JpegInit;
  in.manager.fill_input_buffer = &JpegFill;
  in.manager.skip_input_data = &JpegSkip;
  in.manager.resync_to_restart = &jpeg_resync_to_restart;
  in.manager.term_source = &JpegTerm;
  info.src = &in.manager;
  int const read = jpeg_read_header(&info, TRUE);
  int const width = static_cast<int>(info.image_width);
  int const height = static_cast<int>(info.image_height);
  int const components = info.num_components;
  int const unit = info.density_unit;
  double const x = info.X_density;
  double const y = info.Y_density;
  jpeg_destroy_decompress(&info);
  if (read != JPEG_HEADER_OK || width <= 0 || height <= 0 || components < 1 || components > 4) {
    return eImageFileDamaged;
  }
  ImageHeader made;
  made.fileType = L"JPEG";
  made.width = width;
  made.height = height;
  made.colorDepth = components * 8;
  made.organization = components <= 2 ? kGray : components == 3 ? kRGB : kRGBA;
  if ((unit == 1 || unit == 2) && x > 0 && y > 0) {
    made.xResolution = x;
    made.yResolution = y;
    made.resolutionUnit = unit == 1 ? ResolutionUnit::kInch : ResolutionUnit::kCentimeter;
  }
  header = std::move(made);
  return eOk;
}

// libtiff reads through these procedures; it never writes here.
tmsize_t TiffRead(thandle_t handle, void* data, tmsize_t size) {
  return size <= 0 ? 0 : static_cast<tmsize_t>(static_cast<ByteSource*>(handle)->Read(data, static_cast<std::size_t>(size)));
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* const source = static_cast<ByteSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->Position();
  if (whence == SEEK_END) base = source->Size();
  std::uint64_t const target = base + offset;
  if (target < base || !source->Seek(target)) return static_cast<toff_t>(-1);
  return target;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<ByteSource*>(handle)->Size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// libtiff's messages would go to standard error; a damaged file is told
// by its status instead.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

ErrorStatus ReadWithTiff(ByteSource& source, ImageHeader& header) {
  source.Seek(0);
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> const options(TIFFOpenOptionsAlloc());
  if (!options) return eImageFileDamaged;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffQuiet, nullptr);
  // A header is small: a directory asking for more is broken, not big.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), 64 * 1024 * 1024);
  std::unique_ptr<TIFF, TiffCloser> const tiff(TIFFClientOpenExt("image", "rm", &source, &TiffRead, &TiffWrite,
                                                                 &TiffSeek, &TiffClose, &TiffSize, &TiffMap,
                                                                 &TiffUnmap, options.get()));
  if (!tiff) return eImageFileDamaged;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
    return eImageFileDamaged;
  }
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  constexpr std::uint32_t kLargest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  if (width == 0 || height == 0 || width > kLargest || height > kLargest || bits == 0 || bits > 64 ||
      samples == 0 || samples > 16) {
    return eImageFileDamaged;
  }
  ImageHeader read;
  read.fileType = L"TIFF";
  read.width = static_cast<std::int32_t>(width);
  read.height = static_cast<std::int32_t>(height);
  read.colorDepth = bits * samples;
  if (photometric == PHOTOMETRIC_PALETTE) {
    read.organization = kPalette;
  } else if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
    read.organization = bits == 1 && samples == 1 ? kBitonal : kGray;
  } else {
    read.organization = samples >= 4 ? kRGBA : kRGB;
  }
  float x = 0;
  float y = 0;
  std::uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x) == 1 && TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y) == 1 &&
      x > 0 && y > 0) {
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    read.xResolution = x;
    read.yResolution = y;
    read.resolutionUnit = unit == RESUNIT_CENTIMETER ? ResolutionUnit::kCentimeter
                          : unit == RESUNIT_INCH     ? ResolutionUnit::kInch
                                                     : ResolutionUnit::kNone;
  }
  header = std::move(read);
  return eOk;
}

}  // namespace

ErrorStatus ReadImageHeader(ByteSource& source, ImageHeader& header) {
  if (source.Size() == 0) return eImageFileNotAnImage;
  switch (Format const format = Sniff(source)) {
    case Format::kPartial: return eImageFileDamaged;
    case Format::kOtherStb: return eImageFileNotAnImage;
    case Format::kUnknown:
      // stb_image tries its JPEG reader first on whatever it is given, and
      // that reader takes 0xFF bytes before its start marker as fill: such
      // input must never reach it (see ReadWithJpeg). A TGA never starts so
      // unless its identification field is 255 bytes long, which is refused.
      if (FirstByte(source) == 0xFF || !MayBeTga(source)) return eImageFileNotAnImage;
      return ReadWithStb(source, format, header);
    case Format::kTiff: return ReadWithTiff(source, header);
    case Format::kJpeg: return ReadWithJpeg(source, header);
    default: return ReadWithStb(source, format, header);
  }
}

}  // namespace Korv::Images
