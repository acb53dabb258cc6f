/*
 * Takes image definitions through their life in a drawing, against real files in a scratch folder:
 * defining, loading, reloading, unloading, placing, detaching, saving and reading back. The tests
 * write their samples first, change the drawing through free functions such as DefineImage and
 * PlaceImage, then check returned statuses or a definition opened for read. Definitions are passed
 * about by object id and held open only while they are looked at, so that the next operation finds
 * them closed. The scratch folder gives each path in two forms: Native for the file writers, Host
 * for names the drawing sees.
 */
#include "host/images/raster_image_def.h"

#include <string>

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/layer_table_record.h"
#include "host/images/image_operations.h"
#include "host/images/image_status.h"
#include "host/images/raster_image.h"
#include "host/images/testing/sample_images.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"

namespace {

using namespace Korv::Images;
using namespace Korv::Images::Testing;

class RasterImageDefTest : public Korv::Testing::LedgerTest {
 protected:
  // A drawing saved in the scratch folder, so that relative image paths are
  // taken against its folder.
  void SetUp() override {
    LedgerTest::SetUp();
    ASSERT_EQ(drawing_.saveAs(folder_.Host(L"site.dwg").c_str()), Korv::eOk);
  }

  // Expects eOk even for a file that cannot be loaded: the load failure is kept in the
  // definition's loadStatus, not returned by DefineImage.
  KrDbObjectId Define(std::wstring const& name, std::wstring const& source) {
    KrDbObjectId id;
    EXPECT_EQ(DefineImage(drawing_, name, source, id), Korv::eOk);
    return id;
  }

  // A failed open ends only this helper, with the failure recorded and `fn` not called. A fatal
  // assertion inside `fn` returns from `fn` alone, so the definition is still closed.
  template <typename Fn>
  void Read(KrDbObjectId id, Fn&& fn) {
    KrDbRasterImageDef* def = nullptr;
    ASSERT_EQ(krdbOpenObject(def, id, KrDb::kForRead), Korv::eOk);
    fn(*def);
    def->close();
  }

  // Declared before the drawing and so destroyed after it: the folder outlives the database saved
  // in it.
  Korv::Platform::Testing::ScratchFolder folder_;
  KrDbDatabase drawing_;
};

TEST_F(RasterImageDefTest, LoadingFindsTheFileBesideTheDrawingAndReadsItsHeader) {
  ::mkdir(folder_.Native("scans").c_str(), 0700);
  WriteTiff(folder_.Native("scans/site.tif"), {.width = 120, .height = 80, .dotsPerInch = 254});
  KrDbObjectId const id = Define(L"Site", L"scans\\site.tif");
  Read(id, [&](KrDbRasterImageDef const& def) {
    EXPECT_TRUE(def.isLoaded());
    EXPECT_EQ(def.loadStatus(), Korv::eOk);
    EXPECT_STREQ(def.sourceFileName(), L"scans\\site.tif");
    EXPECT_EQ(std::wstring(def.activeFileName()), folder_.Host(L"scans\\site.tif"));
    EXPECT_STREQ(def.fileType(), L"TIFF");
    EXPECT_EQ(def.size(), (KrGeVector2d{120, 80}));
    EXPECT_EQ(def.colorDepth(), 24);
    // 254 dots per inch over 25.4 mm per inch is 10 dots per mm, so 0.1 mm per pixel.
    EXPECT_NEAR(def.resolutionMMPerPixel().x, 0.1, 1e-9);
    EXPECT_FALSE(def.imageModified());
  });
  // The file changes on disk: the loaded image is out of date until reloaded.
  WriteTiff(folder_.Native("scans/site.tif"), {.width = 121, .height = 80});
  Read(id, [](KrDbRasterImageDef const& def) { EXPECT_TRUE(def.imageModified()); });
  ASSERT_EQ(ReloadImage(id), Korv::eOk);
  Read(id, [](KrDbRasterImageDef const& def) {
    // Only the second write is 121 wide, so this shows that the header was read again.
    EXPECT_EQ(def.size().x, 121);
    EXPECT_FALSE(def.imageModified());
  });
}

TEST_F(RasterImageDefTest, AFileThatCannotBeLoadedLeavesTheDefinitionUnloadedWithWhy) {
  WritePng(folder_.Native("good.png"));
  // Twelve bytes keep the 8-byte PNG signature and the length of the first chunk, but not its type
  // or data: still recognisable as PNG, yet without a size.
  WriteCut(folder_.Native("good.png"), folder_.Native("cut.png"), 12);
  WriteBytes(folder_.Native("empty.png"), {});
  WriteTiffWithBrokenDirectory(folder_.Native("broken.tif"));
  ::mkdir(folder_.Native("folder.png").c_str(), 0700);
  struct Case {
    const wchar_t* source;
    Korv::ErrorStatus status;
  } const cases[] = {
      {L"missing.png", eImageFileNotFound}, {L"folder.png", eImageFileUnreadable}, {L"empty.png", eImageFileNotAnImage},
      {L"cut.png", eImageFileDamaged},      {L"broken.tif", eImageFileDamaged},    {L"", eImageNoFileName},
  };
  // Numbers the definitions Image1 to Image6 in table order, so that no two share a name.
  int n = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.source).size() << " " << c.status);
    KrDbObjectId const id = Define(L"Image" + std::to_wstring(++n), c.source);
    Read(id, [&](KrDbRasterImageDef const& def) {
      EXPECT_FALSE(def.isLoaded());
      EXPECT_EQ(def.loadStatus(), c.status);
      EXPECT_STREQ(def.fileType(), L"");
      EXPECT_STREQ(def.activeFileName(), L"") << "never found, so never active";
      // The search result is empty just for the missing file and the empty name. The other four
      // sources do exist on disk, so the search finds them although loading fails.
      EXPECT_TRUE(def.searchForActivePath().empty() == (c.status == eImageFileNotFound || c.status == eImageNoFileName));
    });
  }
  // The drawing with all of them saves and reads back whole.
  ASSERT_EQ(drawing_.save(), Korv::eOk);
  KrDbDatabase again(false);
  ASSERT_EQ(again.readDwgFile(folder_.Host(L"site.dwg").c_str()), Korv::eOk) << again.lastFileError();
  // Image5 is the fifth case, broken.tif.
  EXPECT_FALSE(FindImage(again, L"Image5").isNull());
}

TEST_F(RasterImageDefTest, CountsTheEntitiesThatShowItAndWhetherOneIsLocked) {
  WritePng(folder_.Native("logo.png"));
  KrDbObjectId const id = Define(L"Logo", L"logo.png");
  KrDbObjectId first;
  KrDbObjectId second;
  ASSERT_EQ(PlaceImage(drawing_, id, first), Korv::eOk);
  ASSERT_EQ(PlaceImage(drawing_, id, second), Korv::eOk);
  Read(id, [](KrDbRasterImageDef const& def) {
    // Starts as the opposite of the expected answer, so the check passes only if entityCount
    // writes it. The second count below does the same with false.
    bool locked = true;
    EXPECT_EQ(def.entityCount(&locked), 2);
    EXPECT_FALSE(locked);
  });
  KrDbRasterImage* image = nullptr;
  ASSERT_EQ(krdbOpenObject(image, second, KrDb::kForWrite), Korv::eOk);
  EXPECT_EQ(image->imageDefId(), id);
  // Erasing one of the two entities must bring the count from 2 to 1 while the definition stays.
  image->erase();
  image->close();
  KrDbLayerTableRecord* layer = nullptr;
  ASSERT_EQ(krdbOpenObject(layer, drawing_.layerZeroId(), KrDb::kForWrite), Korv::eOk);
  // The remaining entity is expected on layer zero, so locking that layer is what turns the answer
  // to true.
  layer->setIsLocked(true);
  layer->close();
  Read(id, [](KrDbRasterImageDef const& def) {
    bool locked = false;
    EXPECT_EQ(def.entityCount(&locked), 1);
    EXPECT_TRUE(locked);
  });
}

TEST_F(RasterImageDefTest, ADrawingFileKeepsNamesAndLoadStateAndLoadsOnFirstUse) {
  WritePng(folder_.Native("logo.png"), 9, 9, 4);
  WritePng(folder_.Native("off.png"));
  KrDbObjectId const logo = Define(L"Logo", L"logo.png");
  KrDbObjectId const off = Define(L"Off", L"off.png");
  KrDbObjectId entity;
  ASSERT_EQ(PlaceImage(drawing_, logo, entity), Korv::eOk);
  // Unloaded before the save, so that the file holds one loaded and one unloaded definition.
  ASSERT_EQ(UnloadImage(off), Korv::eOk);
  ASSERT_EQ(drawing_.save(), Korv::eOk);

  KrDbDatabase again(false);
  ASSERT_EQ(again.readDwgFile(folder_.Host(L"site.dwg").c_str()), Korv::eOk) << again.lastFileError();
  // Lower case on purpose: the definition was named "Logo", and lookup must ignore case.
  KrDbObjectId const logoAgain = FindImage(again, L"logo");
  ASSERT_FALSE(logoAgain.isNull());
  Read(logoAgain, [&](KrDbRasterImageDef const& def) {
    EXPECT_TRUE(def.isLoaded());
    EXPECT_EQ(def.size(), (KrGeVector2d{9, 9}));
    EXPECT_EQ(def.entityCount(), 1) << "the entity is still its persistent reactor";
  });
  // off.png still exists, so staying unloaded can only come from the state kept in the drawing
  // file.
  Read(FindImage(again, L"Off"), [](KrDbRasterImageDef const& def) { EXPECT_FALSE(def.isLoaded()); });
}

TEST_F(RasterImageDefTest, ADetachedImagesNameMayBeTakenAgain) {
  WritePng(folder_.Native("a.png"));
  KrDbObjectId const first = Define(L"A", L"a.png");
  KrDbObjectId entity;
  ASSERT_EQ(PlaceImage(drawing_, first, entity), Korv::eOk);
  KrDbObjectId taken;
  // "a" clashes with "A": names are compared without case.
  EXPECT_EQ(DefineImage(drawing_, L"a", L"a.png", taken), Korv::eDuplicateKey);
  ASSERT_EQ(DetachImage(first), Korv::eOk);
  KrDbRasterImage* image = nullptr;
  // Detaching also erases the entities that show the image. The open fails, so there is nothing to
  // close.
  EXPECT_EQ(krdbOpenObject(image, entity, KrDb::kForRead), Korv::eWasErased);
  EXPECT_EQ(DefineImage(drawing_, L"A", L"a.png", taken), Korv::eOk);
  EXPECT_EQ(FindImage(drawing_, L"A"), taken);
}

}  // namespace
