#pragma once

// A test fixture: a drawing that holds a reference of every kind, made with
// the host's commands: an image, DWF and PDF underlays, point clouds of both
// generations, a model and data links (one of them the data extraction's,
// one a feature's own). It attaches no drawing; a host drawing attaches it.
// Header-only, for the module's tests.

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

namespace KrxTesting {

class EveryKindTest : public XrefProjectTest {
 protected:
  using FileData = Attachment::FileData;
  using FileType = Attachment::FileType;

  std::vector<std::wstring> ModulePath() const override { return {KrxTesting::HostFolder(KORV_BIM_DIR)}; }

  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("host.dwg").Attach(L"Sheet", L"sheet.dwg");
    Project().Drawing("sheet.dwg");
    Project().Write();
    Korv::Images::Testing::WritePng(Project().Native("logo.png"));
    Project().WriteText("plan.pdf", Korv::Underlays::Testing::PdfFile(1));
    Project().WriteText("set.dwfx", Korv::Underlays::Testing::DwfxPackage({"S-1"}));
    Project().WriteText("survey.pcg", Korv::Underlays::Testing::LasFile(5));
    Project().WriteText("east.yks", Korv::Underlays::Testing::LasFile(2));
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

}  // namespace KrxTesting
