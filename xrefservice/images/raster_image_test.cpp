/*
 * Tests finding, naming, reloading and renaming raster image definitions in host drawings. SetUp
 * builds a host drawing and an attached site plan with real image files, and keeps the ids of four
 * dictionary entries that the tests compare results with. The tests then call the ZdxUtil
 * functions and check the returned values, the records passed in, or the definitions themselves.
 * The site plan has to be saved with its image before the host drawing is opened, because its
 * database is reached through the attachment.
 */
#include "xrefservice/images/raster_image.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/transaction_manager.h"
#include "host/images/image_operations.h"
#include "host/images/image_status.h"
#include "host/images/raster_image_def.h"
#include "host/images/testing/sample_images.h"
#include "host/xref/testing/project_builder.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/testing/host_session.h"

namespace {

using Attachment::FileData;
using Attachment::FileIdentifier;
using Attachment::FileType;
namespace Images = Korv::Images;

// A host drawing with images of its own (one loaded, one whose file is
// missing, and an entry that is no image definition) and an attached site
// plan with a scan of its own.
class RasterImageTest : public KrxTesting::HostTest {
 protected:
  // The order matters: files on disk first, then the site plan, then the opened host drawing, then
  // the host's own images. The closing check on scan_ stops a test from running when the
  // attachment did not resolve.
  void SetUp() override {
    KrxTesting::HostTest::SetUp();
    project_.Drawing("host.dwg").Attach(L"SitePlan", L"site\\site-plan.dwg");
    project_.Write();
    std::filesystem::create_directories(project_.Native("site"));
    Images::Testing::WritePng(project_.Native("logo.png"));
    Images::Testing::WriteTiff(project_.Native("site/scan.tif"));
    {
      // Scoped so that this database is gone before the host drawing loads the same file. The
      // first save gives the drawing its path before an image with a relative name is defined; the
      // second writes the definition to that file.
      KrDbDatabase site;
      ASSERT_EQ(site.saveAs(project_.Host("site/site-plan.dwg").c_str()), Korv::eOk);
      KrDbObjectId id;
      ASSERT_EQ(Images::DefineImage(site, L"Scan", L"scan.tif", id), Korv::eOk);
      ASSERT_EQ(site.save(), Korv::eOk);
    }
    KrApDocument* document = nullptr;
    ASSERT_EQ(krDocManagerPtr()->openDocument(project_.Host("host.dwg").c_str(), document), Korv::eOk);
    document_ = document;
    ASSERT_EQ(Images::DefineImage(Host(), L"Logo", L"logo.png", logo_), Korv::eOk);
    // The definition is created although its file does not exist, and its source name is the full
    // path, which the path lookup below relies on.
    ASSERT_EQ(Images::DefineImage(Host(), L"Missing", project_.Host("gone.png"), missing_), Korv::eOk);
    KrDbDictionary* dictionary = nullptr;
    ASSERT_EQ(krdbOpenObject(dictionary, KrDbRasterImageDef::imageDictionary(&Host()), KrDb::kForWrite), Korv::eOk);
    // A plain dictionary stands where an image definition is expected, to exercise the wrong-class
    // paths. Both objects are closed here, since one left open for write would block the later
    // opens.
    auto* const odd = new KrDbDictionary;
    ASSERT_EQ(dictionary->setAt(L"Odd", odd, odd_), Korv::eOk);
    odd->close();
    dictionary->close();
    scan_ = ScanId();
    ASSERT_FALSE(scan_.isNull());
  }

  KrDbDatabase& Host() { return *document_->database(); }
  // Null when the block does not open. The block is closed before the database is returned, so the
  // tests can open the block again.
  KrDbDatabase* Site() {
    KrDbBlockTableRecord* block = nullptr;
    if (krdbOpenObject(block, SiteBlock(), KrDb::kForRead) != Korv::eOk) return nullptr;
    KrDbDatabase* const loaded = block->xrefDatabase();
    block->close();
    return loaded;
  }
  KrDbObjectId SiteBlock() {
    KrDbBlockTable* table = nullptr;
    KrDbObjectId id;
    if (Host().getBlockTable(table, KrDb::kForRead) != Korv::eOk) return id;
    table->getAt(L"SitePlan", id);
    table->close();
    return id;
  }
  KrDbObjectId ScanId() { return Site() != nullptr ? Images::FindImage(*Site(), L"Scan") : KrDbObjectId(); }
  // The record starts with an id and a file type; the reload fills in its display name and full
  // file name.
  static FileData Record(KrDbObjectId id) { return FileData(FileIdentifier(id, FileType::RasterImage)); }
  // False both for an unloaded image and for a definition that does not open, so a test that
  // expects false relies on the id being good.
  bool Loaded(KrDbObjectId id) {
    ZdxUtil::RasterImageDef::Pointer const def(id, KrDb::kForRead);
    return def.hasObject() && def->isLoaded();
  }

  Korv::Testing::ProjectBuilder project_;
  KrApDocument* document_ = nullptr;
  KrDbObjectId logo_;
  KrDbObjectId missing_;
  // Id of the entry that is a dictionary, not an image definition.
  KrDbObjectId odd_;
  // Lives in the site plan's database, not in Host().
  KrDbObjectId scan_;
};

// Insertion order and alphabetical order agree for Logo, Missing and Odd, so the expected sequence
// does not tell which of the two the listing follows.
TEST_F(RasterImageTest, ListsEveryEntryOfTheDictionaryAsAnImageRecord) {
  std::vector<FileData> records{FileData(L"stale")};
  ASSERT_EQ(ZdxUtil::ImageDictionary::getDefinitions(&Host(), records), Korv::eOk);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].KrdbObjectId(), logo_);
  EXPECT_EQ(records[1].KrdbObjectId(), missing_);
  EXPECT_EQ(records[2].KrdbObjectId(), odd_) << "listed though it is no image definition";
  for (FileData const& record : records) EXPECT_EQ(record.FileType(), FileType::RasterImage);

  // A new database has had no image defined, so it has no image dictionary. The two stale records
  // must go even though the call fails.
  KrDbDatabase bare;
  records.assign(2, FileData(L"stale"));
  EXPECT_EQ(ZdxUtil::ImageDictionary::getDefinitions(&bare, records), Korv::eNullObjectId);
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(ZdxUtil::ImageDictionary::Exists(&bare));
}

TEST_F(RasterImageTest, FindsADefinitionByItsFilesPath) {
  using ZdxUtil::RasterImageDef::ObjectId;
  EXPECT_EQ(ObjectId(Util::AbsoluteFilePath(project_.Host("logo.png")), &Host()), logo_) << "by active name";
  // The file was not found, so there is no active name and FileName falls back to the source name,
  // here the full path.
  EXPECT_EQ(ObjectId(Util::AbsoluteFilePath(project_.Host("gone.png")), &Host()), missing_)
      << "never found, so matched by its source name";
  EXPECT_TRUE(ObjectId(Util::AbsoluteFilePath(project_.Host("other.png")), &Host()).isNull());
  EXPECT_EQ(ObjectId(Util::AbsoluteFilePath(project_.Host("site/scan.tif")), Site()), scan_);
  EXPECT_TRUE(ObjectId(Util::AbsoluteFilePath(project_.Host("site/scan.tif")), &Host()).isNull())
      << "only the given drawing's own dictionary is looked in";
  // Gives the name as stored in the definition, relative, although the lookup was made with the
  // absolute path.
  EXPECT_EQ(ZdxUtil::RasterImage::SavedPath(Util::AbsoluteFilePath(project_.Host("logo.png")), &Host()), L"logo.png");
}

TEST_F(RasterImageTest, DisplayNamesCarryTheAttachedDrawingsBlockName) {
  using ZdxUtil::RasterImage::DisplayName;
  // A null block id means the image belongs to the drawing itself, so there is no prefix and no
  // bar.
  EXPECT_EQ(DisplayName(KrDbObjectId(), logo_), L"Logo");
  EXPECT_EQ(DisplayName(SiteBlock(), scan_), L"SitePlan|Scan");
  EXPECT_EQ(DisplayName(Util::AbsoluteFilePath(project_.Host("logo.png")), &Host()), L"Logo");
  EXPECT_EQ(DisplayName(Util::AbsoluteFilePath(project_.Host("site/scan.tif")), Site()), L"SitePlan|Scan");
  EXPECT_EQ(DisplayName(Util::AbsoluteFilePath(project_.Host("nothing.png")), &Host()), L"");
  // odd_ is not null but is no block either: the name part stays empty while the bar is still
  // written.
  EXPECT_EQ(DisplayName(odd_, logo_), L"|Logo") << "a block that does not open still gives the bar";
  EXPECT_EQ(ZdxUtil::ImageDictionary::NameAt(scan_), L"Scan");
  // A block's id is not an entry of an image dictionary, so it has no name there.
  EXPECT_EQ(ZdxUtil::ImageDictionary::NameAt(SiteBlock()), L"");
}

// The five records cover a good image, a missing file, a null id, a wrong class and an image of
// the attached drawing. The result is the failure at index 1, not the later ones at 2 and 3, and
// index 4 is still reloaded after them.
TEST_F(RasterImageTest, TheListReloadGivesOneStatusPerRecordAndTheFirstFailure) {
  std::vector<FileData> records{Record(logo_), Record(missing_), Record(KrDbObjectId()), Record(odd_), Record(scan_)};
  // Starts with a leftover status to show that the list is replaced, not appended to: five records
  // must give five statuses.
  std::vector<Korv::ErrorStatus> statuses{Korv::eInvalidInput};
  EXPECT_EQ(ZdxUtil::RasterImage::Reload(records, statuses), Images::eImageFileNotFound);
  ASSERT_EQ(statuses.size(), records.size());
  EXPECT_EQ(statuses[0], Korv::eOk);
  EXPECT_EQ(statuses[1], Images::eImageFileNotFound);
  EXPECT_EQ(statuses[2], Korv::eNullObjectId);
  EXPECT_EQ(statuses[3], Korv::eNotThatKindOfClass);
  EXPECT_EQ(statuses[4], Korv::eOk);

  EXPECT_EQ(records[0].DisplayName(), L"Logo");
  EXPECT_EQ(records[0].FullFileName(), project_.Host("logo.png"));
  EXPECT_EQ(records[1].KrdbObjectId(), missing_) << "a failed load keeps the identifier";
  EXPECT_EQ(records[1].DisplayName(), L"Missing");
  EXPECT_EQ(records[1].FullFileName(), project_.Host("gone.png"));
  EXPECT_TRUE(records[2].KrdbObjectId().isNull());
  EXPECT_FALSE(records[3].IsFileTypeSet()) << "a record whose definition does not open is cleared";
  EXPECT_EQ(records[4].DisplayName(), L"SitePlan|Scan");
  EXPECT_TRUE(Loaded(logo_));
  EXPECT_TRUE(Loaded(scan_));

  // With no records the five statuses of the previous call are removed and the result is eOk.
  records.clear();
  EXPECT_EQ(ZdxUtil::RasterImage::Reload(records, statuses), Korv::eOk);
  EXPECT_TRUE(statuses.empty());
}

// A command holds the definition open for write in the document's
// transaction: the list reload reaches it there and reloads it.
TEST_F(RasterImageTest, TheListReloadReachesADefinitionACommandHoldsOpen) {
  KrDbTransactionManager& transactions = *document_->transactionManager();
  KrDbTransaction* const command = transactions.startTransaction();
  KrDbObject* held = nullptr;
  ASSERT_EQ(command->getObject(held, logo_, KrDb::kForWrite), Korv::eOk);
  // Unloaded first, so that the loaded state checked below can only come from the list reload.
  ASSERT_EQ(KrDbRasterImageDef::cast(held)->unload(), Korv::eOk);

  std::vector<FileData> records{Record(logo_)};
  std::vector<Korv::ErrorStatus> statuses;
  EXPECT_EQ(ZdxUtil::RasterImage::Reload(records, statuses), Korv::eOk);
  EXPECT_EQ(statuses, std::vector<Korv::ErrorStatus>{Korv::eOk});
  EXPECT_TRUE(KrDbRasterImageDef::cast(held)->isLoaded());
  EXPECT_TRUE(held->isWriteEnabled()) << "still the command's, as it was";
  EXPECT_EQ(records[0].DisplayName(), L"Logo");
  // Ended last because held belongs to this transaction and is read by the checks above.
  ASSERT_EQ(transactions.endTransaction(), Korv::eOk);
}

TEST_F(RasterImageTest, SingleUnloadAndReloadByIdAndByRecordPath) {
  using namespace ZdxUtil::RasterImage;
  EXPECT_EQ(Unload(logo_), Korv::eOk);
  EXPECT_FALSE(Loaded(logo_));
  EXPECT_EQ(Reload(logo_), Korv::eOk);
  EXPECT_TRUE(Loaded(logo_));
  // This record carries a path and no id, so the definition must be looked up in the given
  // database. The reload below also shows that the lookup works while the image is unloaded.
  FileData byPath(project_.Host("logo.png"));
  EXPECT_EQ(Unload(&Host(), byPath), Korv::eOk);
  EXPECT_FALSE(Loaded(logo_));
  EXPECT_EQ(Reload(&Host(), byPath), Korv::eOk);
  EXPECT_TRUE(Loaded(logo_));
  // A path that matches no definition leads to a null id, and that is the status returned.
  EXPECT_EQ(Reload(&Host(), FileData(project_.Host("nothing.png"))), Korv::eNullObjectId);
  EXPECT_EQ(Reload(odd_), Korv::eNotThatKindOfClass);
}

TEST_F(RasterImageTest, FileNamesAreSetThroughAnOpenerOpenForWrite) {
  using namespace ZdxUtil::RasterImageDef;
  {
    // The braces end the opener's life, and with it the write access, before the next opener is
    // made.
    Pointer definition(logo_, KrDb::kForWrite);
    EXPECT_EQ(SetSourceFileName(definition, L"brand.png"), Korv::eOk);
    EXPECT_EQ(SetActiveFileName(definition, L""), Korv::eOk);
    EXPECT_EQ(SourceFileName(definition), L"brand.png");
    EXPECT_EQ(FileName(definition.object()), L"brand.png") << "no active name: the source name";
  }
  Pointer none(KrDbObjectId(), KrDb::kForWrite);
  EXPECT_EQ(SetSourceFileName(none, L"x.png"), Korv::eNullObjectPointer);
  EXPECT_EQ(ActiveFileName(none), L"");
  EXPECT_EQ(ActiveFileName(static_cast<KrDbRasterImageDef const*>(nullptr)), L"");
}

// SetName takes no database, so which drawing it changes depends on the host's working database.
// The first half renames in the host drawing opened by SetUp, the second in a new one.
TEST_F(RasterImageTest, RenamingWorksOnTheWorkingDrawingAndMakesItsDictionary) {
  EXPECT_TRUE(ZdxUtil::ImageDictionary::SetName(L"Logo", L"Brand"));
  EXPECT_EQ(ZdxUtil::ImageDictionary::NameAt(logo_), L"Brand");
  EXPECT_FALSE(ZdxUtil::ImageDictionary::SetName(L"Brand", L"Missing")) << "the host refuses a taken name";

  KrApDocument* fresh = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(fresh), Korv::eOk);
  // Without this the rename below could act on the first drawing, and the check on the new
  // drawing's dictionary would mean nothing.
  ASSERT_EQ(krdbHostApplicationServices()->workingDatabase(), fresh->database());
  EXPECT_FALSE(ZdxUtil::ImageDictionary::Exists(fresh->database()));
  // Fails since there is no entry A, yet leaves the drawing changed: the dictionary is created
  // before the rename is tried.
  EXPECT_FALSE(ZdxUtil::ImageDictionary::SetName(L"A", L"B")) << "nothing to rename";
  EXPECT_TRUE(ZdxUtil::ImageDictionary::Exists(fresh->database())) << "but the dictionary was made";
}

}  // namespace
