// The status, most-recent and reload requests over a drawing that holds
// two references of every kind (the every-kind drawing, a second of each
// kind added, and two attached drawings).

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/korv/client/folder_repository.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/korvan_reload.h"
#include "xrefservice/request/korvan_status.h"
#include "xrefservice/request/kr_reload_exception.h"
#include "xrefservice/request/most_recent.h"
#include "xrefservice/request/record_status.h"
#include "xrefservice/request/testing/client_library.h"
#include "xrefservice/request/testing/every_kind_test.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Status = Coffra::FileDataStatus;

// What the reload callbacks were given, in call order.
struct Call {
  char const* kind;
  std::vector<FileData> records;
  std::vector<Korv::ErrorStatus> statuses;
};
// The callbacks are plain functions with no state of their own, so they write to this one list. It
// outlives a single test, which is why SetUp empties it.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
// One function per label: the label is a template argument, so each instance can be passed as a
// callback and still tell in Calls() which callback it was.
template <char const* Kind>
void Record(std::vector<FileData> const& records, std::vector<Korv::ErrorStatus> const& statuses) {
  Calls().push_back({Kind, records, statuses});
}
// Named arrays, because a string literal cannot be a template argument while the address of an
// array with static storage can.
constexpr char kImages[] = "images";
constexpr char kUnderlays[] = "underlays";
constexpr char kPointClouds[] = "point clouds";
constexpr char kModels[] = "models";

// Adds to the base drawing a second image, PDF underlay, point cloud of each generation and model,
// plus two attached drawings. Apart from the drawings, the added files have a 2 in their names,
// and the reload test tells them from the first ones by that.
class EveryKindRequestsTest : public KrxTesting::EveryKindTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.loaded());
    Calls().clear();
    EveryKindTest::SetUp();
    Korv::Images::Testing::WritePng(Project().Native("logo2.png"));
    Project().WriteText("plan2.pdf", Korv::Underlays::Testing::PdfFile(1));
    Project().WriteText("survey2.pcg", Korv::Underlays::Testing::LasFile(3));
    Project().WriteText("east2.yks", Korv::Underlays::Testing::LasFile(4));
    Project().WriteText("models/office2.pld", Korv::Models::Testing::ModelFile{}.Bytes());
    Project().Drawing("part.dwg");
    Project().Drawing("wing.dwg");
    Project().Write();
    for (wchar_t const* line :
         {L"IMAGEATTACH logo2.png \"\"", L"PDFATTACH plan2.pdf 1", L"POINTCLOUDATTACH survey2.pcg",
          L"POINTCLOUDATTACH east2.yks", L"MODELATTACH models\\office2.pld \"\"", L"-XREF Attach part.dwg Part",
          L"-XREF Attach wing.dwg Wing", L"QSAVE"}) {
      Run(line);
    }
  }

  // The sheet's references, named.
  std::vector<FileData> Children() {
    // The listing comes first and the naming second, on the same records: the tests look records
    // up by file name, so they need both steps.
    std::vector<FileData> children = Request::KorvanChildren(*sheet_);
    Request::FilenameAndType(*sheet_, children);
    return children;
  }

  KrxTesting::LoadedLibrary library_{"checksum"};
};

TEST_F(EveryKindRequestsTest, EveryKindGetsItsStatus) {
  std::vector<FileData> records = Children();
  // Eight references come from the base drawing (image, DWF, PDF, data link, data extraction link,
  // two point clouds, model), five from the added files and two from the attached drawings: 8 + 5
  // + 2 = 15.
  ASSERT_EQ(records.size(), 15u);
  Request::KorvanStatus(*sheet_, records, 0);
  for (FileData const& record : records) {
    std::string const name = Util::MakeNarrowString(record.FullFileName());
    if (record.FileType() == FileType::DataLink || record.FileType() == FileType::DataExtractionLink) {
      EXPECT_EQ(record.FileDataStatus(), Status::Unreferenced) << "no table shows it";
      continue;
    }
    EXPECT_EQ(record.FileDataStatus(), Status::Loaded) << name;
    EXPECT_TRUE(record.InMemory()) << name;
    EXPECT_FALSE(record.Modified()) << name;
  }

  // A fresh list, since the first request has already written its statuses into the other records.
  std::vector<FileData> forced = Children();
  Request::KorvanStatus(*sheet_, forced, Request::kStatusOptionInUnresolvedTree);
  for (FileData const& record : forced) {
    // With this option the definitions are reported as unreferenced and not in memory, although
    // the same objects were loaded a moment ago. Attached drawings and both sorts of data link are
    // left out of the check.
    bool const definition = record.FileType() != FileType::Xref && record.FileType() != FileType::DataLink &&
                            record.FileType() != FileType::DataExtractionLink;
    if (!definition) continue;
    EXPECT_EQ(record.FileDataStatus(), Status::UnreferencedInUnresolvedTree) << record.FileType();
    EXPECT_FALSE(record.InMemory());
  }
}

TEST_F(EveryKindRequestsTest, EqualChecksumsMakeTheMemoryCopyEqualTooForFilesButNotForDataLinks) {
  // Exact copies give the repository files the same checksums as the local ones. logo2.png is
  // deliberately not copied, so it serves as the counterexample.
  for (char const* file : {"logo.png", "doors.csv"}) {
    std::filesystem::create_directories(Project().Native("repo"));
    std::filesystem::copy_file(Project().Native(file), Project().Native(std::string("repo/") + file));
  }
  Korv::Repository::FolderRepository const repository(Project().Native("repo"), Project().Native());
  std::vector<FileData> records = Children();
  Request::MostRecent(&repository, *sheet_, records, 0);
  // Looks a record up by type as well as name, because a data link and a data extraction link can
  // share one file. A missing record fails the test and yields -1, which equals none of the
  // expected values.
  auto answer = [&](FileType::Enum type, std::wstring const& file) {
    for (FileData const& record : records) {
      if (record.FileType() == type && record.FileName() == file) return record.MostRecent();
    }
    ADD_FAILURE() << Util::MakeNarrowString(file);
    return -1;
  };
  // The value is a sum of places: 3 is memory and local, 6 is local and repository, so memory
  // counts 1, local 2 and repository 4, and 7 means that all three hold the same content.
  EXPECT_EQ(answer(FileType::RasterImage, L"logo.png"), 7);
  EXPECT_EQ(answer(FileType::RasterImage, L"logo2.png"), 3) << "not in the repository: memory and local";
  // A data link's handler answers for its link (the copy in memory); asked
  // afresh, a link in memory whose file equals the repository's copy is
  // local and repository, never memory.
  auto link = std::find_if(records.begin(), records.end(), [](FileData const& r) { return r.FileType() == FileType::DataLink; });
  ASSERT_NE(link, records.end());
  EXPECT_EQ(link->MostRecent(), FileData::kMostRecentInMemory);
  // All three states are known to be true here, so the 6 expected below cannot come from a link
  // that is merely missing from memory.
  ASSERT_TRUE(link->InMemory() && link->Local() && link->Coffraed());
  // The handler's answer is removed first, so that the value checked next is one the fill step
  // worked out itself.
  link->ClearMostRecent();
  Request::MostRecent_FillMostRecent(&repository, *sheet_, *link);
  EXPECT_EQ(link->MostRecent(), 6);
}

TEST_F(EveryKindRequestsTest, ReloadGoesThroughEveryKindAndOneFailureStopsNoOther) {
  std::vector<FileData> records = Children();
  // Reloading fills in the caller's records, so this untouched copy supplies the expected order
  // and identifiers.
  std::vector<FileData> const before = records;
  // One record of each kind whose file is gone since it was listed.
  for (char const* file : {"logo2.png", "plan2.pdf", "survey2.pcg", "east2.yks", "models/office2.pld", "wing.dwg"}) {
    Project().Remove(file);
  }
  // A record that carries a most-recent value gets it anew.
  auto logo =
      std::find_if(records.begin(), records.end(), [](FileData const& r) { return r.FileName() == L"logo.png"; });
  ASSERT_NE(logo, records.end());
  // A value that the reload cannot arrive at here: finding memory instead of repository afterwards
  // proves that it was worked out again and not carried over.
  logo->GetFileDataInfo().mostRecent = FileData::kMostRecentRepository;

  Request::KorvanReload(nullptr, *sheet_, records, &Record<kImages>, &Record<kUnderlays>, &Record<kPointClouds>,
                        &Record<kModels>);

  std::vector<std::string> kinds;
  for (Call const& call : Calls()) kinds.push_back(call.kind);
  // The two generations of point clouds go through the same callback but in separate calls, hence
  // the repeated label.
  EXPECT_EQ(kinds, (std::vector<std::string>{"images", "underlays", "point clouds", "point clouds", "models"}));
  std::vector<FileType::Enum> const expected[] = {{FileType::RasterImage},
                                                  {FileType::DwfUnderlay, FileType::PdfUnderlay},
                                                  {FileType::PointCloud},
                                                  {FileType::PointCloudEx},
                                                  {FileType::PLModel}};
  // The check of the labels above does not stop the test, so the loop is bounded by both lists in
  // case their lengths differ.
  for (std::size_t i = 0; i < Calls().size() && i < std::size(expected); ++i) {
    Call const& call = Calls()[i];
    // The request's records of these kinds, last first.
    std::vector<std::wstring> order;
    for (auto r = before.rbegin(); r != before.rend(); ++r) {
      if (std::count(expected[i].begin(), expected[i].end(), r->FileType()) != 0) order.push_back(r->FileName());
    }
    std::vector<std::wstring> got;
    for (FileData const& record : call.records) got.push_back(record.FileName());
    EXPECT_EQ(got, order) << call.kind;
    ASSERT_EQ(call.statuses.size(), call.records.size()) << call.kind;
    int failures = 0;
    for (std::size_t j = 0; j < call.records.size(); ++j) {
      FileData const& record = call.records[j];
      // Among the kinds that have a callback, the removed files are exactly those with a 2 in the
      // name.
      bool const gone = record.FileName().find(L'2') != std::wstring::npos;
      EXPECT_EQ(call.statuses[j] != Korv::eOk, gone) << Util::MakeNarrowString(record.FullFileName());
      EXPECT_TRUE(record.InMemory());
      // A failed reload shows as modified, not as absent from memory: plan2.pdf is in memory and
      // modified, while plan.pdf is in memory and unmodified.
      EXPECT_EQ(record.Modified(), call.statuses[j] != Korv::eOk);
      failures += call.statuses[j] != Korv::eOk;
      bool const hadAnswer = record.FileName() == L"logo.png";
      // Only a record that came in with a most-recent value leaves with one; the others stay
      // without, so the reload does not start asking for it.
      EXPECT_EQ(record.GetFileDataInfo().mostRecent.is_initialized(), hadAnswer);
      if (hadAnswer) {
        // From what the record carries: reloaded, so in memory; its local
        // state was never asked.
        EXPECT_EQ(record.MostRecent(), FileData::kMostRecentInMemory);
      }
    }
    EXPECT_EQ(failures, 1) << call.kind;
  }
  // Attached drawings have no callback: the host says how they went.
  EXPECT_EQ(StatusOf(Block(*sheet_->database(), L"Part")), KrDb::kResolved);
  EXPECT_EQ(StatusOf(Block(*sheet_->database(), L"Wing")), KrDb::kFileNotFound);
  // The caller's records got names, types and ids, not the outcome.
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The outcome is written to the records handed to the callbacks. The caller's own keep their
    // identifiers and never get a modified state.
    EXPECT_EQ(records[i].Identifier(), before[i].Identifier());
    EXPECT_FALSE(records[i].GetFileDataInfo().modified.is_initialized());
  }
}

TEST_F(EveryKindRequestsTest, ReloadWithoutReloadableRecordsOrWithAnUnknownKind) {
  // The drawing itself and its data links: nothing is reloaded.
  std::vector<FileData> records{FileData(FileType::ActiveDwg, 0)};
  for (FileData const& child : Children()) {
    if (child.FileType() == FileType::DataLink || child.FileType() == FileType::DataExtractionLink) {
      // Built from the object id alone, so the type and file name checked below must have been
      // filled in by the reload request itself.
      records.emplace_back(child.KrdbObjectId());
    }
  }
  // The drawing, the data link and the data extraction link, in that order, as the listing puts
  // the data link first.
  ASSERT_EQ(records.size(), 3u);
  Request::KorvanReload(nullptr, *sheet_, records, &Record<kImages>, &Record<kUnderlays>, &Record<kPointClouds>,
                        &Record<kModels>);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(records[0].FullFileName().empty());
  EXPECT_EQ(records[1].FileType(), FileType::DataLink);
  EXPECT_EQ(records[1].FileName(), L"doors.csv");

  // A type of no known kind aborts before anything is reloaded.
  for (int type : {12, -1}) {
    std::vector<FileData> unknown = Children();
    // Only the last record is spoiled. The ones before it could be reloaded, so an empty call list
    // shows that the types are checked before the first reload begins.
    unknown.back().SetFileType(static_cast<FileType::Enum>(type));
    try {
      Request::KorvanReload(nullptr, *sheet_, unknown, &Record<kImages>, &Record<kUnderlays>, &Record<kPointClouds>,
                            &Record<kModels>);
      ADD_FAILURE() << type;
    } catch (Request::Exceptions::KrReloadException const& error) {
      EXPECT_STREQ(error.what(), "KrReloadException");
    }
    EXPECT_TRUE(Calls().empty()) << type;
  }
}

}  // namespace
