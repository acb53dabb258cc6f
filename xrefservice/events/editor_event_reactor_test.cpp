/*
 * Runs scripted host commands on a small project of drawings and compares the change-monitor
 * events they raise, as text and in order. The fixture writes the drawings, initializes the
 * monitor, opens the host drawing and hooks the recorder last, so nothing raised by the opening is
 * recorded. Commands reach the reactor through the host, except in the undo test, which also calls
 * its notifications directly. Recorded lines pile up across the commands of a test until it clears
 * them.
 */
#include "xrefservice/events/editor_event_reactor.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/db/object.h"
#include "host/xref/testing/project_builder.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/testing/events_test.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/termmap/term_xref_map.h"

namespace {

using Events::ChangeMonitor;
using exkr_service::CDocData;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the monitor raised, one line per event: "Kind name name ...".
class Heard {
 public:
  Heard() {
    ChangeMonitor& monitor = ChangeMonitor::Instance();
    Listen(monitor.DependenciesCreated, "Created");
    Listen(monitor.InstancesAdded, "InstancesAdded");
    Listen(monitor.DependenciesRemoved, "Removed");
    Listen(monitor.DependencyFilesUnloaded, "Unloaded");
    Listen(monitor.DependencyFilesReloaded, "Reloaded");
    // The receiver address passed here is what the destructor later uses to find these handlers
    // again; they capture this, so they must not outlive the object.
    monitor.DependencyFilePathsChanged.Hook(this, [this](ChangeMonitor::RecordPairs const& pairs) {
      std::string line = "PathsChanged";
      // One raise gives one line however many pairs it carries, so a test can tell one event with
      // two records from two events.
      for (auto const& [old, now] : pairs) line += " " + Name(old) + "->" + Name(now);
      lines.push_back(line);
    });
    monitor.DependenciesRefresh.Hook(this, [this] { lines.push_back("Refresh"); });
    monitor.saveComplete.Hook(this, [this](KrDbDatabase*, const wchar_t*) { lines.push_back("Saved"); });
  }
  Heard(Heard const&) = delete;
  Heard& operator=(Heard const&) = delete;
  ~Heard() {
    if (ChangeMonitor::Exists()) ChangeMonitor::Instance().__RemoveAllEventHandlers(this);
  }

  std::vector<std::string> lines;

 private:
  static std::string Name(Attachment::FileData const& record) {
    std::wstring const& name = record.DisplayName();
    // Narrows character by character, which is right for the plain ASCII names used by these
    // drawings.
    return std::string(name.begin(), name.end());
  }
  void Listen(Events::Event<ChangeMonitor::Records const&>& event, std::string kind) {
    // The kind is captured by value because the parameter is gone once Listen returns, while the
    // handler stays hooked.
    event.Hook(this, [this, kind](ChangeMonitor::Records const& records) {
      std::string line = kind;
      for (Attachment::FileData const& record : records) line += " " + Name(record);
      lines.push_back(line);
    });
  }
};

class EditorEventReactorTest : public Events::Testing::EventsTest {
 protected:
  void SetUp() override {
    Events::Testing::EventsTest::SetUp();
    ExKrTermXrefMap::rxInit();
    project_.Drawing("host.dwg").Attach(L"Grid", L"grid.dwg");
    project_.Drawing("grid.dwg");
    project_.Drawing("site.dwg");
    project_.Write();
    // Comes before the opening, so that the monitor's reactor is there when the host announces the
    // drawing.
    ChangeMonitor::Instance().Initialize();
    ASSERT_EQ(krDocManagerPtr()->openDocument(project_.Host("host.dwg").c_str(), document_), Korv::eOk);
    heard_.emplace();
  }
  void TearDown() override {
    // The recorder unhooks before the base teardown runs, and the map class stays registered until
    // that teardown is done.
    heard_.reset();
    Events::Testing::EventsTest::TearDown();
    ExKrTermXrefMap::rxUninit();
  }

  void Run(std::wstring const& script) { Korv::App::CommandProcessor::RunScript(script); }
  std::vector<std::string>& Lines() { return heard_->lines; }
  CDocData& Data() { return CDocData::docData(*document_); }
  Events::EditorEventReactor& Reactor() { return *ChangeMonitor::Instance().editorEventReactor(); }

  // The term-xref map's first entry (key and names), as text.
  std::wstring FirstMapEntry() {
    std::wstring key;
    ExKrTermXrefMap::Names names;
    Data().GetBeginItemInTermXrefMap(key, names);
    std::wstring text = key;
    for (std::wstring const& name : names) text += L" | " + name;
    return text;
  }

  Korv::Testing::ProjectBuilder project_;
  KrApDocument* document_ = nullptr;
  std::optional<Heard> heard_;
};

TEST_F(EditorEventReactorTest, TheTermXrefMapFollowsAttachDetachAndASaveUnderANewName) {
  std::wstring const host = project_.Host("host.dwg");
  std::wstring const site = project_.Host("site.dwg");
  Run(L"XATTACH " + site + L" Site Attach\n");
  EXPECT_THAT(Lines(), ElementsAre("Created Site"));
  // The entry's key is the host drawing's path and its names are the attached files, here
  // "host.dwg | site.dwg" with full paths.
  EXPECT_EQ(FirstMapEntry(), host + L" | " + site);
  // Keeping the map up to date is no change of the drawing of its own.
  EXPECT_FALSE(Data().TermXrefMapId().isNull());

  std::wstring const renamed = project_.Host("renamed.dwg");
  Run(L"SAVEAS " + renamed + L"\n");
  // The save under a new name replaces the key and keeps the names.
  EXPECT_EQ(FirstMapEntry(), renamed + L" | " + site);

  // The drawing's entry stays, naming nothing.
  Run(L"-XREF Detach Site\n");
  EXPECT_EQ(FirstMapEntry(), renamed);
  // The path change is raised before the save is reported, and the record pair runs from the old
  // name to the new one.
  EXPECT_THAT(Lines(), ElementsAre("Created Site", "PathsChanged host.dwg->renamed.dwg", "Saved", "Removed Site"));
}

TEST_F(EditorEventReactorTest, ADetachWhoseTermXrefMapCannotBeWrittenRaisesNothing) {
  Run(L"XATTACH " + project_.Host("site.dwg") + L" Site Attach\n");
  Lines().clear();
  ExKrTermXrefMap* held = nullptr;
  // Holding the map open for write keeps the detach from opening it for its own update, which
  // forces the failure.
  ASSERT_EQ(krdbOpenObject(held, Data().TermXrefMapId(), KrDb::kForWrite), Korv::eOk);
  Run(L"-XREF Detach Site\n");
  held->close();
  EXPECT_THAT(Lines(), IsEmpty());
  // The lists must be emptied even though nothing was raised; otherwise Site would turn up in the
  // next detach's event.
  EXPECT_FALSE(Reactor().Collecting());
  // The next detach reports its own reference only.
  Run(L"-XREF Detach Grid\n");
  EXPECT_THAT(Lines(), ElementsAre("Removed Grid"));
}

TEST_F(EditorEventReactorTest, UndoSetsItsFlagWhileItRunsAndOnlyTheHostsOwnNamesCount) {
  bool flaggedDuringRefresh = false;
  // This handler belongs to the fixture, not to the recorder, and captures a local by reference,
  // so the test removes it itself before returning.
  ChangeMonitor::Instance().DependenciesRefresh.Hook(this, [&] {
    flaggedDuringRefresh = Data().Flag(CDocData::kFlagUndoRedo);
  });
  Run(L"XATTACH " + project_.Host("site.dwg") + L" Site Attach\nU\n");
  EXPECT_TRUE(flaggedDuringRefresh);
  EXPECT_FALSE(Data().Flag(CDocData::kFlagUndoRedo));
  EXPECT_THAT(Lines(), ElementsAre("Created Site", "Refresh"));

  Lines().clear();
  // The lower-case name is not the host's own spelling, so neither its start sets the flag nor its
  // end raises a refresh.
  Reactor().commandWillStart(L"undo");
  EXPECT_FALSE(Data().Flag(CDocData::kFlagUndoRedo));
  Reactor().commandEnded(L"undo");
  Reactor().commandWillStart(L"MREDO");
  EXPECT_TRUE(Data().Flag(CDocData::kFlagUndoRedo));
  // A cancelled redo clears the flag like a finished one but raises no refresh, as the empty list
  // below shows.
  Reactor().commandCancelled(L"MREDO");
  EXPECT_FALSE(Data().Flag(CDocData::kFlagUndoRedo));
  EXPECT_THAT(Lines(), IsEmpty());
  ChangeMonitor::Instance().DependenciesRefresh.RemoveReceiver(this);
}

TEST_F(EditorEventReactorTest, AnAutomaticSaveABlockWriteAndAFailedSaveAreNoSaveOfTheDrawing) {
  Run(L"AUTOSAVE\nWBLOCK " + project_.Host("copy.dwg") + L"\nSAVEAS " + project_.Host("none/x.dwg") + L"\n");
  EXPECT_THAT(Lines(), IsEmpty());
  // The failed save must also drop the old record it remembered, or a later save could be compared
  // with a stale one.
  EXPECT_TRUE(Reactor().rememberedRecord.FullFileName().empty());
  Run(L"QSAVE\n");
  // Saving under the same name reports the save without a path change.
  EXPECT_THAT(Lines(), ElementsAre("Saved"));
}

// Declines every database: nothing is reported.
class DecliningEnabler : public Service::IEnabler {
 public:
  bool IsEnabled(const KrDbDatabase*) const override { return false; }
};

TEST_F(EditorEventReactorTest, AnEnablerThatDeclinesTheDrawingSilencesItsSubcommands) {
  DecliningEnabler enabler;
  ChangeMonitor::Instance().SetEnabler(&enabler);
  Run(L"XATTACH " + project_.Host("site.dwg") + L" Site Attach\n-XREF Unload Grid\nBIND Site\n");
  // The monitor keeps just the pointer, so it is reset before the local enabler goes out of scope.
  ChangeMonitor::Instance().SetEnabler(nullptr);
  EXPECT_THAT(Lines(), IsEmpty());
  EXPECT_FALSE(Reactor().Collecting());
}

TEST_F(EditorEventReactorTest, ABoundReferenceIsRemovedAndUndoMakesItAReferenceAgain) {
  Run(L"BIND Grid\n");
  EXPECT_THAT(Lines(), ElementsAre("Removed Grid"));
  EXPECT_FALSE(Reactor().bindFlag);
  Run(L"U\n-XREF Reload Grid\n");
  // Undoing the bind is reported as a refresh, not as a created reference; the reload that follows
  // succeeds because Grid is a reference again.
  EXPECT_THAT(Lines(), ElementsAre("Removed Grid", "Refresh", "Reloaded Grid"));
}

// Whichever way a reload or unload starts, the command or the module's
// request through the host's functions, the monitor raises the same.
TEST_F(EditorEventReactorTest, AReloadOrUnloadByRequestRaisesWhatTheCommandRaises) {
  Run(L"-XREF Unload Grid\n-XREF Reload Grid\n");
  // Copied, because Lines() returns a reference to the list that is cleared next.
  std::vector<std::string> const byCommand = Lines();
  EXPECT_THAT(byCommand, ElementsAre("Unloaded Grid", "Reloaded Grid"));
  Lines().clear();
  KrDbDatabase const& host = *document_->database();
  Attachment::FileData const grid(project_.Host("grid.dwg"));
  EXPECT_EQ(ZdxUtil::Xref::Unload(host, grid), Korv::eOk);
  EXPECT_EQ(ZdxUtil::Xref::Reload(host, grid), Korv::eOk);
  // Compares the order as well as the names: the requests unload first and reload second, just as
  // the script did.
  EXPECT_EQ(Lines(), byCommand);
  EXPECT_FALSE(Reactor().Collecting());
}

}  // namespace
