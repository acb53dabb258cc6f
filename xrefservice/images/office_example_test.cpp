// The office example's images as the module finds them: the site scan and
// the logo load from the files the example ships, the survey photo of the
// ground floor sheet is not found.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/images/image_status.h"
#include "host/images/raster_image_def.h"
#include "host/platform/path_mapping.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/images/image_description.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/testing/host_session.h"

namespace {

class OfficeExampleImages : public KrxTesting::HostTest {};

TEST_F(OfficeExampleImages, LoadFromTheShippedFilesAndOneIsNotFound) {
  KrApDocument* document = nullptr;
  std::wstring const master = KrxTesting::HostFolder(KORV_EXAMPLES_DIR "/office/master.dwg");
  ASSERT_EQ(krDocManagerPtr()->openDocument(master.c_str(), document, true), Korv::eOk);
  KrDbXrefGraph graph;
  ASSERT_EQ(ZdxUtil::GetHostDwgXrefGraph(*document->database(), graph, true), Korv::eOk);

  struct Seen {
    std::wstring name;
    Korv::ErrorStatus status;
    std::wstring type;
  };
  std::map<std::wstring, Seen> seen;  // by display name
  // Node 0 is the master drawing itself; only the attached drawings are looked at.
  for (int index = 1; index < graph.numNodes(); ++index) {
    KrDbDatabase const* const drawing = graph.xrefNode(index)->database();
    std::vector<Attachment::FileData> records;
    // A drawing without an image dictionary answers eNullObjectId and is passed over.
    if (ZdxUtil::ImageDictionary::getDefinitions(drawing, records) != Korv::eOk) continue;
    std::vector<Korv::ErrorStatus> statuses;
    // getDefinitions gives only ids and types; this call fills in the names read below and gives
    // one status per record, so index i fits both vectors.
    ZdxUtil::RasterImage::Reload(records, statuses);
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Opened again because the reload released the definition, and the image type is not part of
      // the record.
      ZdxUtil::RasterImageDef::Pointer const def(records[i].KrdbObjectId(), KrDb::kForRead);
      ASSERT_TRUE(def.hasObject());
      // A definition met twice overwrites its own entry, so the map counts distinct display names.
      seen[records[i].DisplayName()] = {records[i].FileName(), statuses[i], def->fileType()};
    }
  }
  // Checked before the lookups, because operator[] would add an empty entry for a missing name.
  // The three are the scan, the logo and the photo.
  ASSERT_EQ(seen.size(), 3u) << "the site plan is attached twice but its scan is one definition";
  EXPECT_EQ(seen[L"SitePlan|SiteScan"].status, Korv::eOk);
  EXPECT_EQ(seen[L"SitePlan|SiteScan"].type, L"TIFF");
  EXPECT_EQ(seen[L"SitePlan|SiteScan"].name, L"site-scan.tif");
  EXPECT_EQ(seen[L"TitleBlock|Logo"].type, L"PNG");
  // An image that fails to load still gets its display name, which is why it can be found here.
  EXPECT_EQ(seen[L"A101|SurveyPhoto"].status, Korv::Images::eImageFileNotFound);
}

// What a listing of the ground floor sheet shows: the survey photo, not
// found, under its saved path.
TEST_F(OfficeExampleImages, DescribeTellsFileNameTypeAndState) {
  KrDbDatabase sheet(false);
  ASSERT_EQ(sheet.readDwgFile(KrxTesting::HostFolder(KORV_EXAMPLES_DIR "/office/sheets/a101-ground-floor.dwg").c_str()),
            Korv::eOk);
  std::vector<Attachment::FileData> records;
  ASSERT_EQ(ZdxUtil::ImageDictionary::getDefinitions(&sheet, records), Korv::eOk);
  ASSERT_EQ(records.size(), 1u);
  ZdxUtil::RasterImage::Description const photo = ZdxUtil::RasterImage::Describe(records[0]);
  EXPECT_TRUE(photo.opened);
  EXPECT_FALSE(photo.loaded);
  EXPECT_EQ(photo.state, L"not found");
  EXPECT_EQ(photo.savedPath, L"..\\images\\survey-photo.jpg");
  // No "A101|" in front as in the test above: the sheet is read as a drawing of its own here, so
  // it has no xref block.
  EXPECT_EQ(records[0].DisplayName(), L"SurveyPhoto");
  EXPECT_EQ(records[0].FileName(), L"survey-photo.jpg");

  KrDbDatabase site(false);
  ASSERT_EQ(site.readDwgFile(KrxTesting::HostFolder(KORV_EXAMPLES_DIR "/office/site/site-plan.dwg").c_str()), Korv::eOk);
  // The vector is reused; getDefinitions empties it first, so the count below covers the site plan
  // alone.
  ASSERT_EQ(ZdxUtil::ImageDictionary::getDefinitions(&site, records), Korv::eOk);
  ASSERT_EQ(records.size(), 1u);
  ZdxUtil::RasterImage::Description const scan = ZdxUtil::RasterImage::Describe(records[0]);
  // No reload is called in this test, so the scan was loaded by reading the drawing and opening
  // its definition.
  EXPECT_EQ(scan.state, L"loaded");
  EXPECT_EQ(scan.imageType, L"TIFF");
  // The full path of the file in the images folder, not just the last part that FileName() gives.
  EXPECT_EQ(records[0].FullFileName(), KrxTesting::HostFolder(KORV_EXAMPLES_DIR "/office/images/site-scan.tif"));

  // A null id cannot be opened, so Describe returns its defaults.
  Attachment::FileData stale(Attachment::FileIdentifier(KrDbObjectId(), Attachment::FileType::RasterImage));
  EXPECT_FALSE(ZdxUtil::RasterImage::Describe(stale).opened);
}

}  // namespace
