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
#include "xrefservice/request/testing/every_kind_test.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/korvan_nested_children.h"

namespace {

using KrxTesting::EveryKindTest;

using Attachment::FileData;
using Attachment::FileType;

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
