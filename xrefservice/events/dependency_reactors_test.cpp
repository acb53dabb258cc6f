// The change monitor's image, data-link and reference-instance reactors,
// driven through the host's object model: what they raise, when, and what
// they watch.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/images/image_operations.h"
#include "host/images/raster_image.h"
#include "host/images/raster_image_def.h"
#include "host/images/testing/sample_images.h"
#include "host/xref/testing/project_builder.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/dwg_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/testing/events_test.h"

namespace {

using Events::ChangeMonitor;
namespace Images = Korv::Images;

// A drawing with an image of its own, attaching a site plan that has an
// image of its own too; the monitor watches the drawing and logs its
// events as "Event Display-name".
class DependencyReactorsTest : public Events::Testing::EventsTest {
 protected:
  // Prepares the files on disk first, then the open drawing, then the monitor. The order matters:
  // the log starts empty, and both images exist before the scan that StartDwgReactors makes.
  void SetUp() override {
    Events::Testing::EventsTest::SetUp();
    project_.Drawing("host.dwg").Attach(L"SitePlan", L"site\\site-plan.dwg");
    project_.Write();
    std::filesystem::create_directories(project_.Native("site"));
    Images::Testing::WritePng(project_.Native("logo.png"));
    Images::Testing::WritePng(project_.Native("site/scan.png"));
    {
      // The inner scope destroys this database before the host drawing is opened, so the site plan
      // is then read from its file. The second save is what puts the Scan definition into that
      // file.
      KrDbDatabase site;
      ASSERT_EQ(site.saveAs(project_.Host("site/site-plan.dwg").c_str()), Korv::eOk);
      KrDbObjectId id;
      ASSERT_EQ(Images::DefineImage(site, L"Scan", L"scan.png", id), Korv::eOk);
      ASSERT_EQ(site.save(), Korv::eOk);
    }
    KrApDocument* document = nullptr;
    ASSERT_EQ(krDocManagerPtr()->openDocument(project_.Host("host.dwg").c_str(), document), Korv::eOk);
    document_ = document;
    // Defined before the monitor starts, so it is found by the starting scan and leaves no Created
    // entry in the log.
    ASSERT_EQ(Images::DefineImage(Host(), L"Logo", L"logo.png", logo_), Korv::eOk);

    ChangeMonitor& monitor = ChangeMonitor::Instance();
    monitor.Initialize();
    // Makes one handler per event, writing one entry per record. The name is kept as a bare
    // pointer, which works because string literals last for the whole program. A record without a
    // display name leaves the event name and a trailing space, as in "Removed ".
    auto log = [this](const wchar_t* name) {
      return [this, name](ChangeMonitor::Records const& records) {
        for (auto const& record : records) log_.push_back(std::wstring(name) + L" " + record.DisplayName());
      };
    };
    monitor.DependenciesCreated.Hook(log(L"Created"));
    monitor.DependenciesRemoved.Hook(log(L"Removed"));
    monitor.DependenciesUpdateState.Hook(log(L"UpdateState"));
    monitor.DependencyFilesReloaded.Hook(log(L"Reloaded"));
    monitor.DependencyFilesUnloaded.Hook(log(L"Unloaded"));
    monitor.InstancesAdded.Hook(log(L"InstancesAdded"));
    monitor.InstancesRemoved.Hook(log(L"InstancesRemoved"));
    monitor.StartDwgReactors(&Host());
  }

  KrDbDatabase& Host() { return *document_->database(); }
  Events::EditorEventReactor& Monitoring() { return *ChangeMonitor::Instance().editorEventReactor(); }
  bool Watched(KrDbObjectId id) { return Monitoring().watchedDefinitions.count(id) != 0; }
  bool WatchedLink(KrDbObjectId id) { return Monitoring().watchedDataLinks.count(id) != 0; }
  // Only tells the editor's reactors that a command ended; no command runs. The queued changes are
  // judged on this notification.
  void CommandEnded() { HostSession().editor().notify(&KrEditorReactor::commandEnded, L"TEST"); }
  void CommandCancelled() { HostSession().editor().notify(&KrEditorReactor::commandCancelled, L"TEST"); }
  // Hands over the log and leaves it empty, so each check sees only what was raised since the
  // previous call.
  std::vector<std::wstring> TakeLog() { return std::exchange(log_, {}); }

  KrDbObjectId Place(KrDbObjectId definition) {
    KrDbObjectId entity;
    EXPECT_EQ(Images::PlaceImage(Host(), definition, entity), Korv::eOk);
    return entity;
  }
  // The assertions return from this helper alone, so a failed open marks the test as failed but
  // does not stop its caller.
  void Erase(KrDbObjectId id) {
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForWrite), Korv::eOk);
    object->erase();
    object->close();
  }

  Korv::Testing::ProjectBuilder project_;
  KrApDocument* document_ = nullptr;
  KrDbObjectId logo_;
  std::vector<std::wstring> log_;
};

TEST_F(DependencyReactorsTest, StartingWatchesTheDefinitionsOfTheDrawingAndOfTheDrawingsItAttaches) {
  EXPECT_TRUE(Watched(logo_));
  KrDbBlockTable* table = nullptr;
  KrDbObjectId siteBlock;
  ASSERT_EQ(Host().getBlockTable(table, KrDb::kForRead), Korv::eOk);
  table->getAt(L"SitePlan", siteBlock);
  table->close();
  KrDbBlockTableRecord* block = nullptr;
  ASSERT_EQ(krdbOpenObject(block, siteBlock, KrDb::kForRead), Korv::eOk);
  // The attached drawing's own database, where Scan is defined; the id found there differs from
  // anything in the host drawing.
  KrDbDatabase* const site = block->xrefDatabase();
  block->close();
  ASSERT_NE(site, nullptr);
  KrDbObjectId const scan = Images::FindImage(*site, L"Scan");
  ASSERT_FALSE(scan.isNull());
  EXPECT_TRUE(Watched(scan));
  // Two in all: Logo from the host drawing and Scan from the site plan. A third would mean
  // something was watched that neither drawing defines.
  EXPECT_EQ(Monitoring().watchedDefinitions.size(), 2U);

  // Stopping on the drawing lets its own definitions go.
  HostSession().editor().notify(&KrEditorReactor::databaseToBeDestroyed, &Host());
  EXPECT_FALSE(Watched(logo_));
}

// Follows the queue through its three outcomes: an added instance raised at the command's end, one
// dropped by a cancel, and an erased one raised as removed.
TEST_F(DependencyReactorsTest, InstancesAreRaisedWhenTheCommandEndsAndDroppedWhenItIsCancelled) {
  KrDbObjectId const first = Place(logo_);
  EXPECT_TRUE(TakeLog().empty());
  CommandEnded();
  EXPECT_EQ(TakeLog(), std::vector<std::wstring>{L"InstancesAdded Logo"});

  Place(logo_);
  CommandCancelled();
  // A second command ends with nothing of its own, which proves that the cancel emptied the queue
  // and did not merely put the raise off.
  CommandEnded();
  EXPECT_TRUE(TakeLog().empty());

  // Erased: raised without a display name at the command's end.
  Erase(first);
  CommandEnded();
  EXPECT_EQ(TakeLog(), std::vector<std::wstring>{L"InstancesRemoved "});
}

// The removal is raised as soon as the definition is detached. The queued instance must go with
// it, or the command's end would announce an instance of an image that has already been reported
// as removed.
TEST_F(DependencyReactorsTest, ADefinitionErasedWithQueuedInstancesRaisesItsRemovalOnly) {
  Place(logo_);
  ASSERT_EQ(Images::DetachImage(logo_), Korv::eOk);
  EXPECT_EQ(TakeLog(), std::vector<std::wstring>{L"Removed "});
  CommandEnded();
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(Watched(logo_));
}

TEST_F(DependencyReactorsTest, AnImageAppendedBeforeItsDefinitionIsReportedWithTheDefinition) {
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, Host().modelSpaceId(), KrDb::kForWrite), Korv::eOk);
  // An image entity with no definition set, so at the time it is appended there is nothing to
  // report it under.
  auto* const image = new KrDbRasterImage;
  KrDbObjectId entity;
  ASSERT_EQ(space->appendKrDbEntity(entity, image), Korv::eOk);
  image->close();
  space->close();
  EXPECT_TRUE(TakeLog().empty());

  KrDbObjectId site;
  // Both entries come without CommandEnded: the definition's arrival releases the waiting instance
  // at once, and Created must come before InstancesAdded so that listeners know the image first.
  ASSERT_EQ(Images::DefineImage(Host(), L"Site", L"site/scan.png", site), Korv::eOk);
  // Named after its file: the image dictionary, open for write while it
  // takes the definition, cannot be read for the name.
  EXPECT_EQ(TakeLog(), (std::vector<std::wstring>{L"Created scan", L"InstancesAdded scan"}));
  EXPECT_TRUE(Watched(site));
}

TEST_F(DependencyReactorsTest, UnloadCarriesOnlyTheIdAndReloadTheWholeRecord) {
  ASSERT_EQ(Images::UnloadImage(logo_), Korv::eOk);
  ASSERT_EQ(Images::ReloadImage(logo_), Korv::eOk);
  // The unload record has no display name, hence the trailing space, while the reload record names
  // the image.
  EXPECT_EQ(TakeLog(), (std::vector<std::wstring>{L"Unloaded ", L"Reloaded Logo"}));
  // Placing an image changes the definition too, but not its loaded state.
  Place(logo_);
  EXPECT_TRUE(TakeLog().empty());
  // The placed instance is still queued; cancelling drops it so that the test leaves nothing
  // waiting.
  CommandCancelled();
}

// Only the data-extraction adapter's anonymous links count.
class EveryOtherDrawing : public Service::IEnabler {
 public:
  // Declines whichever database it is asked about, null included.
  bool IsEnabled(const KrDbDatabase*) const override { return false; }
};

TEST_F(DependencyReactorsTest, DataLinks) {
  KrDbDataLinkManager* const manager = Host().getDataLinkManager();
  // The file holds a PNG's bytes under a .csv name; the link here needs a file at that path, and
  // its content is not looked at by the test.
  std::filesystem::copy_file(project_.Native("logo.png"), project_.Native("doors.csv"));
  KrDbObjectId named;
  ASSERT_EQ(manager->createDataLink(KrDbDataLink::kSpreadsheetAdapterId, L"Doors", L"", L"doors.csv", L"", L"", named),
            Korv::eOk);
  EXPECT_TRUE(WatchedLink(named));
  // Only checked for being non-empty: the dependency reactor and the manager reactor can both
  // report the same new link.
  ASSERT_FALSE(TakeLog().empty());

  // Adds a link that has an adapter and the anonymous option but no source file, the case in which
  // the adapter alone decides whether the link counts.
  auto anonymous = [&](const wchar_t* adapter) {
    auto* const link = new KrDbDataLink;
    link->setDataAdapterId(adapter);
    link->setOption(KrDb::kDataLinkOptionAnonymous);
    KrDbObjectId id;
    EXPECT_EQ(manager->addDataLink(link, id), Korv::eOk);
    return id;
  };
  // Another adapter's anonymous link: nothing raised, not watched.
  KrDbObjectId const other = anonymous(KrDbDataLink::kSpreadsheetAdapterId);
  EXPECT_FALSE(WatchedLink(other));
  TakeLog();

  // A data-extraction link without a readable status: watched, created on
  // its first modification that gives file data, updated after.
  KrDbObjectId const extraction = anonymous(KrDbDataLink::kDataExtractionAdapterId);
  EXPECT_TRUE(WatchedLink(extraction));
  // With no source set, no file status could be read when the watch began, so the reactor has yet
  // to report this link.
  EXPECT_FALSE(Monitoring().watchedDataLinks.at(extraction)->isKnown());
  TakeLog();
  // Opening for write, renaming and closing gives the reactor one openedForModify and modified
  // pair, which makes one report.
  auto rename = [&](const wchar_t* name) {
    KrDbDataLink* link = nullptr;
    ASSERT_EQ(krdbOpenObject(link, extraction, KrDb::kForWrite), Korv::eOk);
    link->setName(name);
    link->close();
  };
  rename(L"Extract");
  std::vector<std::wstring> const first = TakeLog();
  ASSERT_FALSE(first.empty());
  // The first rename finds known_ false, raises Created and sets it; the second finds it true and
  // raises UpdateState. Only the front entry is compared, since the manager reactor may add an
  // UpdateState for the same edit.
  EXPECT_EQ(first.front(), L"Created Extract");
  rename(L"Extract2");
  std::vector<std::wstring> const second = TakeLog();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), L"UpdateState Extract2");

  // Erased: removed and let go; un-erased: watched again, nothing raised.
  Erase(named);
  // The name is empty because a removal is raised with DataLinkRecord, which fills in only the id
  // and the file type.
  EXPECT_EQ(TakeLog().front(), L"Removed ");
  EXPECT_FALSE(WatchedLink(named));
  KrDbObject* link = nullptr;
  // The last argument lets an erased object be opened; without it the link could not be reached to
  // be restored.
  ASSERT_EQ(krdbOpenObject(link, named, KrDb::kForWrite, true), Korv::eOk);
  link->erase(false);
  link->close();
  EXPECT_TRUE(WatchedLink(named));
  // Looks for a line starting with Created, since restoring a link is not a creation. Other
  // entries, such as an update from the manager reactor, are allowed.
  for (std::wstring const& line : TakeLog()) EXPECT_EQ(line.rfind(L"Created", 0), std::wstring::npos) << line;
}

TEST_F(DependencyReactorsTest, NothingIsReportedOnADrawingTheEnablerDeclines) {
  EveryOtherDrawing declines;
  // Set after the monitor has started, so this covers a drawing that is already watched and is
  // then declined. Logo, taken up by the starting scan, plays no part in the checks.
  ChangeMonitor::Instance().SetEnabler(&declines);
  KrDbObjectId site;
  ASSERT_EQ(Images::DefineImage(Host(), L"Site", L"site/scan.png", site), Korv::eOk);
  Place(site);
  // Ending the command shows that the placed instance was not quietly queued either.
  CommandEnded();
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(Watched(site));
  // The monitor is shared and was given the address of a local object, so the enabler must be
  // taken back before that object goes out of scope.
  ChangeMonitor::Instance().SetEnabler(nullptr);
}

}  // namespace

// A circular project: the site plan attaches the drawing back. The graph the
// scan walks keeps the edge back; starting still ends, and watches each
// drawing's definitions once.
class CircularDefinitionScanTest : public Events::Testing::EventsTest {};

TEST_F(CircularDefinitionScanTest, EachDrawingOfACycleIsScannedOnce) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("host.dwg").Attach(L"Site", L"site.dwg");
  project.Drawing("site.dwg").Attach(L"Back", L"host.dwg");
  project.Write();
  Images::Testing::WritePng(project.Native("logo.png"));
  Images::Testing::WritePng(project.Native("scan.png"));
  {
    // The builder has already written this drawing with its attachment back to the host, so it is
    // read, given an image and saved, which keeps the cycle in the file.
    KrDbDatabase site(false);
    ASSERT_EQ(site.readDwgFile(project.Host("site.dwg").c_str()), Korv::eOk);
    KrDbObjectId id;
    ASSERT_EQ(Images::DefineImage(site, L"Scan", L"scan.png", id), Korv::eOk);
    ASSERT_EQ(site.save(), Korv::eOk);
  }
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(project.Host("host.dwg").c_str(), document), Korv::eOk);
  KrDbDatabase& host = *document->database();
  KrDbObjectId logo;
  // Defined only in the open drawing and not saved, so Logo can be found in this database but not
  // in the host file on disk.
  ASSERT_EQ(Images::DefineImage(host, L"Logo", L"logo.png", logo), Korv::eOk);

  ChangeMonitor& monitor = ChangeMonitor::Instance();
  monitor.Initialize();
  // Reaching the next line is part of the test: a scan that followed the edge back without
  // remembering its drawings would go from host to site to host and not end.
  monitor.StartDwgReactors(&host);

  KrDbBlockTable* table = nullptr;
  KrDbObjectId siteBlock;
  ASSERT_EQ(host.getBlockTable(table, KrDb::kForRead), Korv::eOk);
  table->getAt(L"Site", siteBlock);
  table->close();
  KrDbBlockTableRecord* block = nullptr;
  ASSERT_EQ(krdbOpenObject(block, siteBlock, KrDb::kForRead), Korv::eOk);
  KrDbDatabase* const site = block->xrefDatabase();
  block->close();
  ASSERT_NE(site, nullptr);
  KrDbObjectId const scan = Images::FindImage(*site, L"Scan");
  ASSERT_FALSE(scan.isNull());

  auto const& watched = monitor.editorEventReactor()->watchedDefinitions;
  // Host gives Logo and site gives Scan, so two entries are expected. The size also rules out a
  // definition watched under a further id, which the two counts alone would miss.
  EXPECT_EQ(watched.size(), 2U);
  EXPECT_EQ(watched.count(logo), 1U);
  EXPECT_EQ(watched.count(scan), 1U);
}
