/*
 * Tests the editable image snapshot against a real definition in an open drawing. The fixture
 * defines and places one image; the tests read it with Update, edit the snapshot, call
 * processChanges and then check the drawing itself. Definitions are closed again before
 * processChanges runs, except where a test holds one open on purpose, because applying paths or
 * states opens the definition for write.
 */
#include "xrefservice/infolists/image_info.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/db/dictionary.h"
#include "host/images/image_operations.h"
#include "host/images/ism_utils.h"
#include "host/images/testing/sample_images.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using ZdxUtil::ImageInfo;

// host.dwg with the image "logo" (logo.png, 4 x 3, loaded) shown once, and
// other.png beside it.
class ImageInfoTest : public KrxTesting::XrefProjectTest {
 protected:
  // The files are written before the image is defined, so that it loads at once. The second file
  // has another size, 8 x 2, which lets a test tell from the size which file was read.
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("host.dwg");
    Project().Write();
    Korv::Images::Testing::WritePng(Project().Native("logo.png"));
    Korv::Images::Testing::WritePng(Project().Native("other.png"), 8, 2);
    host_ = &Open("host.dwg");
    ASSERT_EQ(Korv::Images::DefineImage(*host_, L"logo", Project().Host("logo.png"), logo_), Korv::eOk);
    KrDbObjectId entity;
    ASSERT_EQ(Korv::Images::PlaceImage(*host_, logo_, entity), Korv::eOk);
  }

  // Updates `info` from the definition, opened for read for the call.
  static bool Update(ImageInfo& info, KrDbObjectId id, std::wstring const& name, bool skipFileCheck = false) {
    // May be null; update then returns false, and only a real definition is closed. Each call
    // passes xref index 7 and resets the change bits.
    KrDbRasterImageDef* const definition = ISMUtils::openRasterDef(id, KrDb::kForRead);
    bool const updated = info.update(definition, name, 7, true, skipFileCheck);
    if (definition != nullptr) definition->close();
    return updated;
  }
  // An image that does not open counts as not loaded.
  static bool IsLoaded(KrDbObjectId id) {
    KrDbRasterImageDef* const definition = ISMUtils::openRasterDef(id, KrDb::kForRead);
    bool const loaded = definition != nullptr && definition->isLoaded();
    if (definition != nullptr) definition->close();
    return loaded;
  }

  KrDbDatabase* host_ = nullptr;
  KrDbObjectId logo_;
};

TEST_F(ImageInfoTest, UpdateReadsTheDefinitionAndTheStateOfItsFile) {
  ImageInfo info;
  // The null definition is refused before any field is read from it.
  EXPECT_FALSE(info.update(nullptr, L"x", 0, true, false));
  EXPECT_FALSE(info.isValid());
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  EXPECT_TRUE(info.isValid());
  EXPECT_STREQ(info.name(), L"logo");
  EXPECT_EQ(info.id(), logo_);
  EXPECT_EQ(info.savedPath(), Project().Host("logo.png"));
  EXPECT_EQ(info.activePath(), Project().Host("logo.png"));
  EXPECT_STRNE(info.fileType(), L"");
  EXPECT_EQ(info.status(), ImageInfo::kLoaded);
  EXPECT_EQ(info.entityCount(), 1);
  EXPECT_EQ(info.size(), (KrGeVector2d{4, 3}));
  EXPECT_EQ(info.xrefIndex(), 7);
  EXPECT_EQ(info.fileSize(), static_cast<long>(std::filesystem::file_size(Project().Native("logo.png"))));
  EXPECT_EQ(info.fileStatus().size, std::filesystem::file_size(Project().Native("logo.png")));

  // Not loaded: the file decides, unless it is not looked at.
  ASSERT_EQ(Korv::Images::UnloadImage(logo_), Korv::eOk);
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  EXPECT_EQ(info.status(), ImageInfo::kNotLoadedFileFound);
  // The file is still there, but skipping the check gives status -1 and size 0 instead of status 1
  // and the real size.
  ASSERT_TRUE(Update(info, logo_, L"logo", true));
  EXPECT_EQ(info.status(), ImageInfo::kNotLoadedUnchecked);
  EXPECT_EQ(info.fileSize(), 0);
  // With the file gone the same unloaded definition gives status 0.
  std::filesystem::remove(Project().Native("logo.png"));
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  EXPECT_EQ(info.status(), ImageInfo::kNotLoadedFileNotFound);
  EXPECT_EQ(info.fileSize(), 0);
}

TEST_F(ImageInfoTest, SettersRecordTheirChangesAndRefuseAStateOutOfRange) {
  ImageInfo info;
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  // 4 is the first value above the range and -1 is a status that update reports but that cannot be
  // asked for. A refused value must set no change bit either.
  for (int const wrong : {5, -1, 4}) {
    info.setStatus(wrong, true);
    EXPECT_EQ(info.status(), ImageInfo::kLoaded);
    EXPECT_EQ(info.changeFields(), 0);
  }
  // An unmarked rename still moves the old name to the previous name; it just is not recorded for
  // the drawing.
  info.setName(L"brand", false);
  EXPECT_EQ(info.changeFields(), 0);
  EXPECT_STREQ(info.previousName(), L"logo");
  info.setSavedPath(L"x.png", true);
  // The bits add up: 2 for the saved path and 8 for the status, so 10.
  info.setStatus(ImageInfo::kWantUnload, true);
  EXPECT_EQ(info.changeFields(), ImageInfo::kSavedPathChanged | ImageInfo::kStatusChanged);
  info.clear();
  EXPECT_EQ(info.changeFields(), 0);
  EXPECT_STREQ(info.savedPath(), L"");
  EXPECT_STREQ(info.previousName(), L"logo") << "kept by clear";
}

TEST_F(ImageInfoTest, ARenameAloneDoesNotOpenTheDefinition) {
  ImageInfo info;
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  info.setName(L"brand", true);
  // Held open for write here, the definition could not be opened by the info.
  KrDbRasterImageDef* const held = ISMUtils::openRasterDef(logo_, KrDb::kForWrite);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(info.processChanges());
  // Closed only after processChanges, which is the point of the test: the rename writes the
  // dictionary and leaves the definition alone.
  held->close();
  EXPECT_EQ(Korv::Images::FindImage(*host_, L"brand"), logo_);
  EXPECT_TRUE(Korv::Images::FindImage(*host_, L"logo").isNull());
  EXPECT_EQ(info.changeFields(), ImageInfo::kNameChanged) << "changes stay recorded";
}

TEST_F(ImageInfoTest, PathsAndStatesAreAppliedAroundALoadedImage) {
  ImageInfo info;
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  // The image is loaded, so the change runs as unload, set the name, load. The new size 8 x 2
  // proves that the other file was read.
  info.setSavedPath(Project().Host("other.png"), true);
  EXPECT_TRUE(info.processChanges());
  // Reading again also resets the change bits, so the steps below apply the status and not the
  // path a second time.
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  EXPECT_EQ(info.savedPath(), Project().Host("other.png"));
  EXPECT_EQ(info.status(), ImageInfo::kLoaded) << "loaded again from the new file";
  EXPECT_EQ(info.size(), (KrGeVector2d{8, 2}));

  info.setStatus(ImageInfo::kWantUnload, true);
  EXPECT_TRUE(info.processChanges());
  EXPECT_FALSE(IsLoaded(logo_));
  // The status bit is still set from the unload above; the new wanted state replaces the old one.
  info.setStatus(ImageInfo::kWantReload, true);
  EXPECT_TRUE(info.processChanges());
  EXPECT_TRUE(IsLoaded(logo_));

  // A reload of a file that is gone fails.
  std::filesystem::remove(Project().Native("other.png"));
  // The info still asks for a reload, so this call repeats it. The unload happens before the load
  // fails, which leaves the image unloaded.
  EXPECT_FALSE(info.processChanges());
  EXPECT_FALSE(IsLoaded(logo_));
}

TEST_F(ImageInfoTest, ADetachErasesTheDefinitionAndAppliesNothingElse) {
  ImageInfo info;
  ASSERT_TRUE(Update(info, logo_, L"logo"));
  // Marked together with the detach to show that the detach returns before the paths are applied:
  // the source name read below is still logo.png.
  info.setSavedPath(Project().Host("other.png"), true);
  info.setStatus(ImageInfo::kWantDetach, true);
  EXPECT_TRUE(info.processChanges());
  KrDbRasterImageDef* erased = nullptr;
  // The last argument lets an erased object be opened; without it the open would fail, as it does
  // inside the second processChanges.
  ASSERT_EQ(krdbOpenObject(erased, logo_, KrDb::kForRead, true), Korv::eOk);
  EXPECT_TRUE(erased->isErased());
  EXPECT_EQ(std::wstring(erased->sourceFileName()), Project().Host("logo.png"));
  erased->close();
  EXPECT_FALSE(info.processChanges()) << "an erased definition does not open";
}

}  // namespace
