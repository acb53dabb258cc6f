/*
 * Writes small image files into scratch folders and checks what the header readers make of them.
 * The tables pair a function that creates a file with the fields or the status expected, and one
 * loop creates, reads and compares each case. Random bytes go through the in-memory reader instead
 * and are held against stb_image's own answer. The last tests cover the stamp of the file read and
 * a file without read permission.
 */
#include "host/images/image_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "host/images/image_status.h"
#include "host/images/testing/sample_images.h"
#include "host/platform/scratch_folder.h"

namespace {

using namespace Korv::Images;
using namespace Korv::Images::Testing;

// write gets the path to create; the fields after it are what the header must then say. depth
// counts the bits of a whole pixel, so three 8-bit samples give 24.
struct GoodCase {
  const char* name;
  std::function<void(std::string const&)> write;
  std::wstring type;
  int width;
  int height;
  int depth;
  KrGiImageOrg organization;
};

TEST(ImageHeader, ReadsEachFormatsHeader) {
  Korv::Platform::Testing::ScratchFolder const folder;
  GoodCase const cases[] = {
      {"png rgb", [](auto const& p) { WritePng(p, 5, 4, 3); }, L"PNG", 5, 4, 24, kRGB},
      {"png gray", [](auto const& p) { WritePng(p, 2, 7, 1); }, L"PNG", 2, 7, 8, kGray},
      {"png rgba", [](auto const& p) { WritePng(p, 3, 3, 4); }, L"PNG", 3, 3, 32, kRGBA},
      {"jpeg", [](auto const& p) { WriteStbImage(p, StbFormat::kJpeg, 16, 9, 3); }, L"JPEG", 16, 9, 24, kRGB},
      {"bmp", [](auto const& p) { WriteStbImage(p, StbFormat::kBmp, 6, 2, 3); }, L"BMP", 6, 2, 24, kRGB},
      {"tga", [](auto const& p) { WriteStbImage(p, StbFormat::kTga, 7, 5, 4); }, L"TGA", 7, 5, 32, kRGBA},
      {"tiff rgb", [](auto const& p) { WriteTiff(p, {.width = 30, .height = 20}); }, L"TIFF", 30, 20, 24, kRGB},
      {"tiff bitonal",
       [](auto const& p) {
         WriteTiff(p, {.width = 64, .height = 8, .bitsPerSample = 1, .samplesPerPixel = 1,
                       .photometric = PHOTOMETRIC_MINISWHITE});
       },
       L"TIFF", 64, 8, 1, kBitonal},
  };
  for (GoodCase const& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name is the file's name and carries no extension, so the format has to be found
    // from the bytes.
    std::string const path = folder.Native(c.name);
    c.write(path);
    ImageHeader header;
    ASSERT_EQ(ReadImageFileHeader(path, header), Korv::eOk);
    EXPECT_EQ(header.fileType, c.type);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.colorDepth, c.depth);
    EXPECT_EQ(header.organization, c.organization);
  }
}

TEST(ImageHeader, ReadsATiffsResolution) {
  Korv::Platform::Testing::ScratchFolder const folder;
  WriteTiff(folder.Native("scan.tif"), {.dotsPerInch = 300});
  ImageHeader header;
  ASSERT_EQ(ReadImageFileHeader(folder.Native("scan.tif"), header), Korv::eOk);
  // Compared as floats, which allows for the rounding of a resolution on its way through the file.
  EXPECT_FLOAT_EQ(header.xResolution, 300);
  EXPECT_EQ(header.resolutionUnit, ResolutionUnit::kInch);
}

TEST(ImageHeader, BadFilesGiveAStatusAndLeaveTheHeaderAlone) {
  Korv::Platform::Testing::ScratchFolder const folder;
  // The two whole files are the sources that WriteCut shortens. good.png is also a plain file
  // where one case's path wants a folder, which must answer as not found.
  WritePng(folder.Native("good.png"), 40, 30, 3);
  WriteTiff(folder.Native("good.tif"));
  struct BadCase {
    const char* name;
    std::function<void(std::string const&)> make;
    Korv::ErrorStatus expected;
  } const cases[] = {
      {"missing", [](auto const&) {}, eImageFileNotFound},
      {"folder", [](auto const& p) { ::mkdir(p.c_str(), 0700); }, eImageFileUnreadable},
      // Refused without waiting for a writer that never comes.
      {"pipe", [](auto const& p) { ::mkfifo(p.c_str(), 0600); }, eImageFileUnreadable},
      {"good.png/below a file", [](auto const&) {}, eImageFileNotFound},
      {"empty", [](auto const& p) { WriteBytes(p, {}); }, eImageFileNotAnImage},
      {"text", [](auto const& p) { WriteBytes(p, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}); },
       eImageFileNotAnImage},
      {"png cut in its signature", [&](auto const& p) { WriteCut(folder.Native("good.png"), p, 5); }, eImageFileDamaged},
      {"png cut in its header", [&](auto const& p) { WriteCut(folder.Native("good.png"), p, 20); }, eImageFileDamaged},
      {"tiff cut before its directory", [&](auto const& p) { WriteCut(folder.Native("good.tif"), p, 12); },
       eImageFileDamaged},
      {"tiff with a broken directory", [](auto const& p) { WriteTiffWithBrokenDirectory(p); }, eImageFileDamaged},
      // Found by the fuzz target: a table before the frame header whose code
      // counts add up to more than 256 (fuzz/regressions-images).
      {"jpeg with an overflowing huffman table",
       [](auto const& p) {
         WriteBytes(p, {0xff, 0xd8, 0xff, 0xc4, 0xff, 0xe9, 0x00, 0xd0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3b, 0x4e,
                        0x00, 0xff, 0xe9, 0x00, 0x00, 0x23, 0x00, 0x00, 0x6e, 0x6e, 0x6e, 0x6e, 0xff, 0xff, 0xff,
                        0x53, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xe9, 0x00, 0xd0,
                        0x00, 0x00, 0x00, 0x00, 0x00});
       },
       eImageFileDamaged},
      {"fill bytes before a jpeg start marker",
       [](auto const& p) {
         // The 44 fill bytes and the six after them make 50, and zeros fill up to 200. The source
         // begins with 0xff 0xff instead of 0xff 0xd8, so it counts as no image rather than a
         // damaged JPEG.
         std::vector<unsigned char> bytes(44, 0xff);
         for (unsigned char b : {0xd8, 0xff, 0xc4, 0xe5, 0x00, 0x00}) bytes.push_back(b);
         bytes.resize(200, 0);
         WriteBytes(p, bytes);
       },
       eImageFileNotAnImage},
      {"jpeg cut after its start", [&](auto const& p) { WriteBytes(p, {0xff, 0xd8, 0xff, 0xe0, 0x00}); }, eImageFileDamaged},
      {"a format not read here", [](auto const& p) { WriteBytes(p, {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0}); },
       eImageFileNotAnImage},
  };
  for (BadCase const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = folder.Native(c.name);
    c.make(path);
    ImageHeader header;
    // A mark that a failed read must leave in place; a reader that filled the header before it was
    // sure would lose it.
    header.fileType = L"untouched";
    EXPECT_EQ(ReadImageFileHeader(path, header), c.expected);
    EXPECT_EQ(header.fileType, L"untouched");
  }
}

// Bytes that no signature names are refused before stb_image is asked
// only where its TGA test would refuse them too.
TEST(ImageHeader, BytesOfNoKnownSignatureAreReadAsStbImageReadsThem) {
  // A fixed seed gives the same bytes on each run, so the index printed by a failure finds its
  // input again.
  std::mt19937 random(7);
  // First bytes that may start a signature. The literal is split after the 0xff escape because B
  // is a hex digit and would be taken into it.
  std::string const signatureStarts = "\x89\xff" "BGIM8#SP";
  for (int i = 0; i < 20000; ++i) {
    // From 18 to 57 bytes; 18 is the length of a TGA header, so no input is too short to hold one.
    std::vector<unsigned char> bytes(18 + random() % 40);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    bytes[1] = static_cast<unsigned char>(random() % 4);  // colour-map types about the edge
    // About half of the inputs get a TGA image type here, and about half a usual colour map entry
    // size in byte 7; wholly random values would seldom pass and leave the accepting side nearly
    // untested.
    if (random() % 2 == 0) bytes[2] = static_cast<unsigned char>(std::array{1, 2, 3, 9, 10, 11}[random() % 6]);
    if (random() % 2 == 0) bytes[7] = static_cast<unsigned char>(std::array{8, 15, 16, 24, 32}[random() % 5]);
    // Keeps the input off the signature paths, where a reader other than stb_image may judge it.
    if (signatureStarts.find(static_cast<char>(bytes[0])) != std::string::npos) bytes[0] = 0;
    int width = 0, height = 0, channels = 0;
    bool const stbReads = stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                                &channels) != 0 &&
                          width > 0 && height > 0 && channels >= 1 && channels <= 4;
    ImageHeader header;
    ASSERT_EQ(ReadImageHeader(std::span<unsigned char const>(bytes), header) == Korv::eOk, stbReads) << i;
  }
}

TEST(ImageHeader, TellsTheTimeAndSizeOfTheFileRead) {
  Korv::Platform::Testing::ScratchFolder const folder;
  std::string const path = folder.Native("stamped.png");
  WritePng(path, 4, 3, 3);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  ImageHeader header;
  ImageFileStamp stamp;
  ASSERT_EQ(ReadImageFileHeader(path, header, stamp), Korv::eOk);
  EXPECT_EQ(header.width, 4);
  EXPECT_EQ(stamp.size, info.st_size);
  // Seconds are widened before they are multiplied: 2 s and 5 ns give 2000000005. The time stat
  // gives by path must agree with the stamp, as nothing writes the file in between.
  EXPECT_EQ(stamp.modified, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
}

TEST(ImageHeader, AFileWithoutReadPermissionIsUnreadable) {
  // Root may read a file of mode 0, so the status expected below would not come.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  Korv::Platform::Testing::ScratchFolder const folder;
  WritePng(folder.Native("locked.png"));
  ::chmod(folder.Native("locked.png").c_str(), 0);
  ImageHeader header;
  EXPECT_EQ(ReadImageFileHeader(folder.Native("locked.png"), header), eImageFileUnreadable);
}

}  // namespace
