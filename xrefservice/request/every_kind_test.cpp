// The requests over a drawing that holds a reference of every kind, made
// with the host's commands: an image, DWF and PDF underlays, point clouds
// of both generations, a model and data links. It attaches no drawing; a
// host drawing attaches it.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager.h"
#include "host/images/testing/sample_images.h"
#include "host/models/testing/model_file.h"
#include "host/underlays/testing/sample_files.h"
#include "host/util/path.h"
#include "host/util/strings.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/korvan_nested_children.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;
namespace Samples = Korv::Underlays::Testing;

class EveryKindTest : public KrxTesting::XrefProjectTest {
 protected:
  std::vector<std::wstring> ModulePath() const override { return {KrxTesting::HostFolder(KORV_BIM_DIR)}; }

  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("host.dwg").Attach(L"Sheet", L"sheet.dwg");
    Project().Drawing("sheet.dwg");
    Project().Write();
    Korv::Images::Testing::WritePng(Project().Native("logo.png"));
    Project().WriteText("plan.pdf", Samples::PdfFile(1));
    Project().WriteText("set.dwfx", Samples::DwfxPackage({"S-1"}));
    Project().WriteText("survey.pcg", Samples::LasFile(5));
    Project().WriteText("east.yks", Samples::LasFile(2));
    Project().WriteText("models/office.pld", Korv::Models::Testing::ModelFile{}.Bytes());
    Project().WriteText("doors.csv", "Mark,Width\nD1,900\n");
    Run(L"OPEN \"" + Project().Host("sheet.dwg") + L"\"");
    for (wchar_t const* line : {L"IMAGEATTACH logo.png \"\"", L"PDFATTACH plan.pdf 1", L"DWFATTACH set.dwfx S-1",
                                L"POINTCLOUDATTACH survey.pcg", L"POINTCLOUDATTACH east.yks",
                                L"MODELATTACH models\\office.pld \"\""}) {
      Run(line);
    }
    KrDbDatabase& sheet = *krDocManagerPtr()->curDocument()->database();
    KrDbDataLinkManager& links = *sheet.getDataLinkManager();
    ASSERT_EQ(links.createDataLink(nullptr, L"Doors", L"", Project().Host("doors.csv").c_str(), L"", L"", doors_),
              Korv::eOk);
    // A link made by a feature for its own use is no dependency, unless it
    // is the data extraction's.
    KrDbObjectId hidden;
    ASSERT_EQ(links.createDataLink(nullptr, L"Hidden", L"", L"doors.csv", L"", L"", hidden), Korv::eOk);
    ASSERT_EQ(links.createDataLink(nullptr, L"Extract", L"", L"doors.csv", L"", L"", extraction_), Korv::eOk);
    for (auto const& [id, adapter] : {std::pair{hidden, KrDbDataLink::kSpreadsheetAdapterId},
                                      std::pair{extraction_, ZdxUtil::DataLink::kDataExtractionAdapterId}}) {
      KrDbDataLink* link = nullptr;
      ASSERT_EQ(krdbOpenObject(link, id, KrDb::kForWrite), Korv::eOk);
      link->setDataAdapterId(adapter);
      link->setOption(KrDb::kDataLinkOptionAnonymous);
      link->close();
    }
    Run(L"QSAVE");
    sheet_ = krDocManagerPtr()->curDocument();
  }

  void Run(std::wstring const& line) {
    Korv::App::CommandLine::Clear();
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(line), kEdNormal)
        << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(Korv::App::CommandLine::Text());
  }

  static std::vector<FileType::Enum> Types(std::vector<FileData> const& records) {
    std::vector<FileType::Enum> types;
    for (FileData const& record : records) types.push_back(record.FileType());
    return types;
  }

  KrApDocument* sheet_ = nullptr;
  KrDbObjectId doors_;
  KrDbObjectId extraction_;
};

TEST_F(EveryKindTest, ADrawingWithoutAttachedDrawingsStillListsItsOtherReferences) {
  std::vector<FileData> children = Request::KorvanChildren(*sheet_);
  EXPECT_EQ(Types(children),
            (std::vector<FileType::Enum>{FileType::RasterImage, FileType::DwfUnderlay, FileType::PdfUnderlay,
                                         FileType::DataLink, FileType::DataExtractionLink, FileType::PointCloud,
                                         FileType::PointCloudEx, FileType::PLModel}));
  EXPECT_EQ(children[3].KrdbObjectId(), doors_);
  EXPECT_EQ(children[4].KrdbObjectId(), extraction_);

  // Classified again by the class of each object, with its file's name.
  std::vector<FileData> byClass;
  for (FileData const& child : children) byClass.emplace_back(child.KrdbObjectId());
  Request::FilenameAndType(*sheet_, byClass);
  EXPECT_EQ(Types(byClass), Types(children));
  std::vector<std::wstring> files;
  for (FileData const& record : byClass) files.push_back(Util::Path::GetFileName(record.FullFileName()));
  EXPECT_EQ(files, (std::vector<std::wstring>{L"logo.png", L"set.dwfx", L"plan.pdf", L"doors.csv", L"doors.csv",
                                              L"survey.pcg", L"east.yks", L"office.pld"}));

  // By name alone, an image file is an image when the drawing defines it.
  FileData logo{Project().Host("logo.png")};
  Request::FilenameAndType(*sheet_, logo);
  EXPECT_EQ(logo.FileType(), FileType::RasterImage);
  EXPECT_EQ(logo.KrdbObjectId(), children[0].KrdbObjectId());

  // A record named by path alone finds its object under its parent.
  for (FileData const& child : {byClass[0], byClass[1], byClass[5], byClass[7]}) {
    FileData named{child.FullFileName()};
    named.SetFileType(child.FileType());
    Request::ResolveObjectId(*sheet_->database(), named);
    EXPECT_EQ(named.KrdbObjectId(), child.KrdbObjectId()) << Util::MakeNarrowString(child.FullFileName());
  }
}

TEST_F(EveryKindTest, TheNestedChildrenOfTheHostReachEveryKindBelowIt) {
  Run(L"OPEN \"" + Project().Host("host.dwg") + L"\"");
  KrApDocument& host = *krDocManagerPtr()->curDocument();
  std::vector<FileData> const nested = Request::KorvanNestedChildren(host);
  std::vector<FileType::Enum> types = Types(nested);
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<FileType::Enum>{FileType::Xref, FileType::RasterImage, FileType::DwfUnderlay,
                                                FileType::DataLink, FileType::DataExtractionLink, FileType::PdfUnderlay,
                                                FileType::PointCloud, FileType::PointCloudEx, FileType::PLModel}));
  for (FileData const& record : nested) EXPECT_FALSE(record.FullFileName().empty()) << record.FileType();
}

}  // namespace
