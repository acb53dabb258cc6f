/*
 * Produces the sample files in two ways. Whole images get their content from a fixed pattern and
 * are encoded by the library for their format, which throws std::runtime_error here if the file
 * cannot be written or opened. Damaged ones start from a finished file, whose bytes are read back,
 * cut or patched in memory and written out again. The same arguments give the same pixels, so
 * tests need no stored images.
 */
#pragma once

// Test support: real image files written by real writers (stb_image_write
// for PNG, JPEG, BMP and TGA, libtiff for TIFF), and the damaged files the
// readers must refuse, made from them. Header-only, for test and benchmark
// executables that link korv_image_testing.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>
#include <tiffio.h>

namespace Korv::Images::Testing {

// Rows are packed without padding, and byte i holds i * 37 modulo 256: byte 7 is 259 - 256 = 3.
// The cast comes first so that the size is multiplied as size_t, not int.
inline std::vector<unsigned char> Pixels(int width, int height, int channels) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
  return pixels;
}

enum class StbFormat { kPng, kJpeg, kBmp, kTga };

inline void WriteStbImage(std::string const& path, StbFormat format, int width, int height, int channels) {
  std::vector<unsigned char> const pixels = Pixels(width, height, channels);
  // Zero is what the stb writers return on failure, so a format that matches no case throws as
  // well.
  int written = 0;
  switch (format) {
    case StbFormat::kPng: written = stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels); break;
    case StbFormat::kJpeg: written = stbi_write_jpg(path.c_str(), width, height, channels, pixels.data(), 90); break;
    case StbFormat::kBmp: written = stbi_write_bmp(path.c_str(), width, height, channels, pixels.data()); break;
    case StbFormat::kTga: written = stbi_write_tga(path.c_str(), width, height, channels, pixels.data()); break;
  }
  if (written == 0) throw std::runtime_error("cannot write " + path);
}

inline void WritePng(std::string const& path, int width = 4, int height = 3, int channels = 3) {
  WriteStbImage(path, StbFormat::kPng, width, height, channels);
}

// The defaults make an RGB image of 3 samples of 8 bits, 24 bits per pixel. A caller who changes
// photometric must choose a matching samplesPerPixel.
struct TiffShape {
  std::uint32_t width = 8;
  std::uint32_t height = 6;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t samplesPerPixel = 3;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  float dotsPerInch = 0;  // 0: no resolution tags
};

inline void WriteTiff(std::string const& path, TiffShape const& shape = {}) {
  TIFF* const tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, shape.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, shape.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bitsPerSample);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.samplesPerPixel);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip holds the whole image.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, shape.height);
  if (shape.dotsPerInch > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, shape.dotsPerInch);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, shape.dotsPerInch);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // Rounds up to whole bytes: 8 pixels of 3 samples of 8 bits are 192 bits, (192 + 7) / 8 = 24
  // bytes; 9 pixels of a single 1-bit sample need 2.
  std::size_t const rowBytes = (static_cast<std::size_t>(shape.width) * shape.bitsPerSample * shape.samplesPerPixel + 7) / 8;
  std::vector<unsigned char> row(rowBytes, 0x5a);
  for (std::uint32_t y = 0; y < shape.height; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
  // Closing writes the directory, so the file is complete only after this.
  TIFFClose(tiff);
}

inline std::vector<unsigned char> ReadBytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(std::string const& path, std::vector<unsigned char> const& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first `size` bytes of a file, written to another.
inline void WriteCut(std::string const& from, std::string const& to, std::size_t size) {
  std::vector<unsigned char> bytes = ReadBytes(from);
  // A file already shorter than `size` is copied whole.
  if (bytes.size() > size) bytes.resize(size);
  WriteBytes(to, bytes);
}

// A little-endian TIFF whose first directory lies past the end of the file.
inline void WriteTiffWithBrokenDirectory(std::string const& path) {
  WriteTiff(path);
  std::vector<unsigned char> bytes = ReadBytes(path);
  // The header takes 8 bytes, and "I" marks little-endian order. libtiff writes in the machine's
  // own order unless told otherwise, and the patch below fits only this one.
  if (bytes.size() < 8 || bytes[0] != 'I') throw std::runtime_error("unexpected TIFF byte order");
  std::uint32_t const past = static_cast<std::uint32_t>(bytes.size() + 4096);
  // Bytes 4 to 7 hold the offset of the first directory, lowest byte first. For a file of 304
  // bytes the offset is 4400, 0x1130, stored as 30 11 00 00.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(past >> (8 * i));
  WriteBytes(path, bytes);
}

}  // namespace Korv::Images::Testing
