// The point-cloud readers on bytes and texts: what they take, and why they
// refuse what they refuse.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/pointclouds/las_header.h"
#include "host/pointclouds/point_cloud_project.h"
#include "host/underlays/testing/sample_files.h"
#include "host/util/strings.h"

namespace {

using Korv::PointClouds::ReadLasHeader;
namespace Samples = Korv::Underlays::Testing;

// Hands the reader at most the first 375 bytes, as a caller that read only the head would, and
// passes the file size on its own. A case can thus claim a size that differs from the bytes it
// holds.
Korv::PointClouds::LasHeaderRead Read(std::string const& bytes, std::size_t fileSize) {
  return ReadLasHeader(reinterpret_cast<unsigned char const*>(bytes.data()), std::min(bytes.size(), std::size_t{375}),
                       fileSize);
}

TEST(LasHeader, AWholeFileIsReadWithItsPointsAndBounds) {
  std::string const las = Samples::LasFile(4);
  Korv::PointClouds::LasHeaderRead const read = Read(las, las.size());
  ASSERT_TRUE(read.ok) << Util::MakeNarrowString(read.cause);
  EXPECT_EQ(read.header.versionMinor, 2);
  EXPECT_EQ(read.header.pointCount, 4u);
  EXPECT_EQ(read.header.maxY, 20.0);
}

TEST(LasHeader, DamagedHeadersAreRefusedWithTheirCause) {
  std::string const good = Samples::LasFile(4);
  // Overwrites bytes of a copy in place, so the length stays the same and each case spoils one
  // field of an otherwise good file. Values with a zero byte are built with an explicit length,
  // since a plain literal would end at the zero.
  auto patched = [&](std::size_t at, std::string const& bytes) {
    std::string copy = good;
    std::memcpy(copy.data() + at, bytes.data(), bytes.size());
    return copy;
  };
  double const zero = 0;
  // The eight bytes of a double zero, laid over one of the header's scale factors.
  std::string const zeroScale(reinterpret_cast<char const*>(&zero), 8);
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t fileSize;
    const wchar_t* cause;
  };
  // Numbers in a LAS header are little-endian: 05 00 at offset 105 gives records of 5 bytes, too
  // short for any point format, and 10 00 00 00 at offset 96 starts the points at byte 16, within
  // the header. The points cut short case keeps all its bytes and only reports a size one byte
  // smaller. The last case raises the minor version to 4 while the header size stays that of 1.2.
  Case const cases[] = {
      {"empty", "", 0, L"is empty"},
      {"other format", "%PDF-1.4 not points", 19, L"is not a LAS point file"},
      {"header cut short", good.substr(0, 100), 100, L"is cut short (its header is incomplete)"},
      {"points cut short", good, good.size() - 1, L"is cut short (it holds fewer points than it says)"},
      {"version 2.0", patched(24, std::string("\2\0", 2)), good.size(), L"has a LAS version this host does not read"},
      {"compressed points", patched(104, "\x83"), good.size(), L"has a point format this host does not read"},
      {"short records", patched(105, std::string("\x05\0", 2)), good.size(), L"has point records too short for their format"},
      {"points inside the header", patched(96, std::string("\x10\0\0\0", 4)), good.size(), L"has its points inside its header"},
      {"zero scale", patched(139, zeroScale), good.size(), L"has a scale factor of zero or not a number"},
      {"header size of 1.4 in a 1.2 file", patched(25, "\4"), good.size(), L"has a header too small for its version"},
  };
  for (Case const& c : cases) {
    Korv::PointClouds::LasHeaderRead const read = Read(c.bytes, c.fileSize);
    // The case's label is printed on failure, as the loop would otherwise not tell which one
    // broke.
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.cause, c.cause) << c.what;
  }
}

// Names come back in file order and as written, with their slashes unchanged and no folder added.
TEST(PointCloudProject, NamesItsScansAndRefusesWhatIsNotAProject) {
  Korv::PointClouds::ProjectRead const read =
      Korv::PointClouds::ReadPointCloudProject(Samples::ProjectFile({"scans/east.yks", "west.yks"}));
  ASSERT_TRUE(read.ok) << Util::MakeNarrowString(read.cause);
  EXPECT_EQ(read.scans, (std::vector<std::wstring>{L"scans/east.yks", L"west.yks"}));
  struct Case {
    std::string text;
    const wchar_t* cause;
  };
  // Some cases have more than one flaw and so pin the order of the checks: version 2 with an empty
  // scan list is refused for its version. In the last, the names differ only in case, and the
  // cause spells the second one, A.YKS.
  Case const cases[] = {
      {"", L"is empty"},
      {"{\"format\": \"korv-point-cloud-project\", \"version\": 1, \"scans\": [", L"is not a point-cloud project (not JSON, or cut short)"},
      {"[1, 2]", L"is not a point-cloud project"},
      {"{\"format\": \"other\", \"version\": 1}", L"is not a point-cloud project"},
      {"{\"format\": \"korv-point-cloud-project\", \"version\": 2, \"scans\": []}", L"has a project version this host does not read"},
      {"{\"format\": \"korv-point-cloud-project\", \"version\": 1, \"scans\": []}", L"names no scans"},
      {"{\"format\": \"korv-point-cloud-project\", \"version\": 1, \"scans\": [{\"file\": 7}]}", L"has a scan without a file name"},
      {Samples::ProjectFile({"a.yks", "A.YKS"}), L"names the scan A.YKS twice"},
  };
  for (Case const& c : cases) {
    Korv::PointClouds::ProjectRead const bad = Korv::PointClouds::ReadPointCloudProject(c.text);
    EXPECT_FALSE(bad.ok) << c.text;
    EXPECT_EQ(bad.cause, c.cause) << c.text;
  }
}

}  // namespace
