/*
 * Exercises the monitor against a real host session: attaching and detaching, the order of events
 * and reactor changes, the collected lists, the raising of notifications and the cost with many
 * documents. The fixture initializes the monitor before each test, and the tests reach its private
 * operations through ChangeMonitorAccess, which the monitor names as a friend. Most checks compare
 * two sides, the monitor's own records and the reactors that the host's databases or editor really
 * hold. Tests that call Destroy() go on without an initialized monitor, as the next Instance()
 * makes one without reactors.
 */
#include "xrefservice/events/change_monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xrefservice/events/dwg_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/testing/events_test.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/db/database.h"
#include "host/db/transaction_manager.h"
#include "host/db/undo_controller.h"

namespace Events {

// The reactors' side of the monitor, for the tests.
struct ChangeMonitorAccess {
  // Each helper fetches the monitor anew instead of keeping a reference, which Destroy() would
  // leave dangling. The collecting ones need an initialized monitor, since they write straight
  // into the reactor's lists.
  static void DependencyAdded(Attachment::FileData const& r) { ChangeMonitor::Instance().DependencyAdded(r); }
  static void DependencyRemoved(Attachment::FileData const& r) { ChangeMonitor::Instance().DependencyRemoved(r); }
  static void FileUnloaded(Attachment::FileData const& r) { ChangeMonitor::Instance().FileUnloaded(r); }
  static void FileReloaded(Attachment::FileData const& r) { ChangeMonitor::Instance().FileReloaded(r); }
  static void FileRepathed(Attachment::FileData const& a, Attachment::FileData const& b) {
    ChangeMonitor::Instance().FileRepathed(a, b);
  }
  static void ClearDependencyPairs() { ChangeMonitor::Instance().ClearDependencyPairs(); }
  static void Raise(std::vector<PendingNotification> const& list) {
    ChangeMonitor::Instance().RaiseNotifications(list);
  }
  static void RaiseInTransaction(const KrDbDatabase* database, Attachment::FileData const& record) {
    ChangeMonitor& monitor = ChangeMonitor::Instance();
    // DependenciesUpdateState stands in for all the events here: the transaction handling is the
    // same whichever event is passed.
    monitor.RaiseInTransaction(database, monitor.DependenciesUpdateState, record);
  }
};

}  // namespace Events

namespace {

using Events::ChangeMonitor;
using Events::ChangeMonitorAccess;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChangeMonitorTest : public Events::Testing::EventsTest {
 protected:
  void SetUp() override {
    Events::Testing::EventsTest::SetUp();
    // Each test starts with the editor reactors attached and no database watched; a test that
    // wants one watched starts it itself.
    ChangeMonitor::Instance().Initialize();
  }
  KrApDocument* NewDocument() {
    KrApDocument* document = nullptr;
    EXPECT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
    return document;
  }
  static ChangeMonitor& Monitor() { return ChangeMonitor::Instance(); }
  // Whether the database has each of the record's three database reactors.
  static bool Attached(KrDbDatabase const& database, Events::DwgReactors const& reactors) {
    return database.hasReactor(&reactors.image) && database.hasReactor(&reactors.instances) &&
           database.hasReactor(&reactors.dependencies) && reactors.image.attached();
  }
  // Not the negation of Attached: here each of the reactors must be gone, so a half-finished
  // detach fails both.
  static bool NoneAttached(KrDbDatabase const& database, Events::DwgReactors const& reactors) {
    return !database.hasReactor(&reactors.image) && !database.hasReactor(&reactors.instances) &&
           !database.hasReactor(&reactors.dependencies) && !reactors.image.attached();
  }
};

Attachment::FileData Record(const wchar_t* name) { return Attachment::FileData(std::wstring(name)); }

TEST_F(ChangeMonitorTest, InitializeAttachesTheEditorReactorsOnceAndDestroyTakesThemOff) {
  KrEditor& editor = HostSession().editor();
  Events::EditorEventReactor* const reactor = Monitor().editorEventReactor();
  ASSERT_NE(reactor, nullptr);
  // SetUp has initialized once already; an unchanged pointer shows that the second call made no
  // new reactor.
  Monitor().Initialize();
  EXPECT_EQ(Monitor().editorEventReactor(), reactor);
  EXPECT_TRUE(editor.hasReactor(reactor));
  EXPECT_TRUE(editor.hasReactor(&reactor->imageEditor));

  KrApDocument* const document = NewDocument();
  Monitor().StartDwgReactors(document->database());
  // Taken as a plain pointer, so that the test holds no share of the record and Destroy() really
  // frees it.
  Events::DwgReactors const* const reactors = Monitor().Reactors(document->database()).get();
  ASSERT_NE(reactors, nullptr);
  ASSERT_TRUE(Attached(*document->database(), *reactors));
  // Destroy detaches what the watched databases hold: nothing of it is left
  // on the host to be told after it is freed (the sanitizers would see).
  ChangeMonitor::Destroy();
  EXPECT_FALSE(ChangeMonitor::Exists());
  EXPECT_FALSE(editor.hasReactor(reactor));
  EXPECT_FALSE(editor.hasReactor(&reactor->imageEditor));
  // Instance() makes a new monitor here, so this also shows that nothing of the old initialization
  // is carried over.
  EXPECT_FALSE(ChangeMonitor::Instance().IsInitialized());
  ASSERT_EQ(krDocManagerPtr()->closeDocument(document), Korv::eOk);
}

TEST_F(ChangeMonitorTest, StartingTwiceAttachesOnceAndStoppingDetaches) {
  KrApDocument* const document = NewDocument();
  KrDbDatabase* const database = document->database();
  Monitor().StopDwgReactors(database);  // never started: nothing
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);

  Monitor().StartDwgReactors(database);
  // The shared copy keeps the record alive past the stop, so that its reactors can still be
  // checked against the database afterwards.
  auto const reactors = Monitor().Reactors(database);
  Monitor().StartDwgReactors(database);
  // The same record, not an equal one: a second start that replaced it would leave the first one's
  // reactors on the database.
  EXPECT_EQ(Monitor().Reactors(database), reactors);
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 1u);
  EXPECT_TRUE(Attached(*database, *reactors));

  // The document's lock and undo recording are as they were.
  EXPECT_EQ(document->lockMode(), KrAp::kDocUnlocked);
  EXPECT_TRUE(database->undoController()->undoRecording());

  Monitor().StopDwgReactors(database);
  EXPECT_TRUE(NoneAttached(*database, *reactors));
  EXPECT_EQ(Monitor().Reactors(database), nullptr);
  // A second stop finds no entry and returns.
  Monitor().StopDwgReactors(database);
}

TEST_F(ChangeMonitorTest, LoadedHandlersSeeTheReactorsAttachedAndUnloadedHandlersStill) {
  KrApDocument* const document = NewDocument();
  KrDbDatabase* const database = document->database();
  std::vector<std::string> log;
  // The handlers look the record up themselves, so the log shows what a client would see at the
  // moment of the event, not the state after the call.
  Monitor().DrawingLoaded.Hook([&](KrDbDatabase const& loaded) {
    auto const reactors = Monitor().Reactors(&loaded);
    log.push_back(reactors != nullptr && Attached(loaded, *reactors) ? "loaded, watched" : "loaded, not watched");
  });
  Monitor().DrawingUnloaded.Hook([&](KrDbDatabase const& unloaded) {
    auto const reactors = Monitor().Reactors(&unloaded);
    log.push_back(reactors != nullptr && Attached(unloaded, *reactors) ? "unloaded, watched" : "unloaded, gone");
  });
  Monitor().OnDrawingLoaded_(database);
  Monitor().OnDrawingUnloaded_(database);
  EXPECT_THAT(log, ElementsAre("loaded, watched", "unloaded, watched"));
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);

  // Created and to-be-destroyed act on the current document only.
  KrApDocument* const other = NewDocument();  // now current
  // The first document is open but no longer current, so the message is ignored and the count
  // stays 0.
  Monitor().OnDrawingCreated_(document);
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);
  Monitor().OnDrawingCreated_(other);
  EXPECT_NE(Monitor().Reactors(other->database()), nullptr);
  // Again the document that is not current: the watch on the other one has to survive.
  Monitor().OnDrawingToBeDestroyed_(document);
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 1u);
  Monitor().OnDrawingToBeDestroyed_(other);
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);
}

class Declining : public Service::IEnabler {
 public:
  bool IsEnabled(const KrDbDatabase*) const override { return false; }
};

TEST_F(ChangeMonitorTest, AnEnablerThatDeclinesStillGetsTheDatabaseReactors) {
  Declining const enabler;
  // The monitor keeps only the pointer, and the enabler lives on this test's stack, so it is taken
  // out again before the test ends.
  Monitor().SetEnabler(const_cast<Declining*>(&enabler));
  KrApDocument* const document = NewDocument();
  Monitor().StartDwgReactors(document->database());
  auto const reactors = Monitor().Reactors(document->database());
  ASSERT_NE(reactors, nullptr);
  EXPECT_TRUE(Attached(*document->database(), *reactors));
  // No definitions are watched because the scan was left out, while the database reactors checked
  // above are there all the same.
  EXPECT_THAT(Monitor().editorEventReactor()->watchedDefinitions, IsEmpty());
  Monitor().SetEnabler(nullptr);
  Monitor().StopDwgReactors(document->database());
}

TEST_F(ChangeMonitorTest, ADatabaseDestroyedWhileWatchedIsForgotten) {
  KrApDocument* const document = NewDocument();
  KrDbDatabase* const database = document->database();
  Monitor().StartDwgReactors(database);
  // Closed without the drawing-unloaded message (no module is loaded here).
  ASSERT_EQ(krDocManagerPtr()->closeDocument(document), Korv::eOk);
  // The pointer is dead by now, so only the count is asked for. It is 0 because the record went
  // when the database did; a record left behind would make Destroy() below detach from freed
  // memory.
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);
  ChangeMonitor::Destroy();  // touches no freed database
}

TEST_F(ChangeMonitorTest, ClearingTheDependencyPairsEmptiesAllFiveLists) {
  Events::EditorEventReactor const& state = *Monitor().editorEventReactor();
  ChangeMonitorAccess::DependencyAdded(Record(L"Z:\\a.dwg"));
  ChangeMonitorAccess::DependencyRemoved(Record(L"Z:\\b.dwg"));
  // A repath is one entry of two records, old first; the size of 1 and the two names below check
  // both.
  ChangeMonitorAccess::FileRepathed(Record(L"Z:\\old.dwg"), Record(L"Z:\\new.dwg"));
  ChangeMonitorAccess::FileUnloaded(Record(L"Z:\\c.dwg"));
  ChangeMonitorAccess::FileReloaded(Record(L"Z:\\d.dwg"));
  ASSERT_EQ(state.repathed.size(), 1u);
  EXPECT_EQ(state.repathed[0].first.FullFileName(), L"Z:\\old.dwg");
  EXPECT_EQ(state.repathed[0].second.FullFileName(), L"Z:\\new.dwg");
  // Collecting() is true with entries in the lists and must turn false once they are emptied.
  EXPECT_TRUE(state.Collecting());
  ChangeMonitorAccess::ClearDependencyPairs();
  EXPECT_FALSE(state.Collecting());
  EXPECT_TRUE(state.added.empty() && state.removed.empty() && state.repathed.empty() && state.unloaded.empty() &&
              state.reloaded.empty());
}

TEST_F(ChangeMonitorTest, PendingNotificationsRaiseOneRecordPerEventInListOrder) {
  std::vector<std::wstring> log;
  // Makes one handler per event that logs its label, the number of records and the first file
  // name, so a vector with more than one record would show up in the text.
  auto const note = [&log](const wchar_t* what) {
    return [&log, what](ChangeMonitor::Records const& records) {
      log.push_back(std::wstring(what) + L" " + std::to_wstring(records.size()) + L" " +
                    records.front().FullFileName());
    };
  };
  Monitor().DependenciesCreated.Hook(note(L"created"));
  Monitor().InstancesAdded.Hook(note(L"added"));
  Monitor().DependenciesPurged.Hook(note(L"purged"));
  Monitor().DependenciesUpdateState.Hook(note(L"update"));
  // The kinds are out of numeric order on purpose: the log must follow the list. Five
  // notifications go in and four come out, as kind 10 has no event and does not stop those after
  // it.
  ChangeMonitorAccess::Raise({{Record(L"Z:\\a.dwg"), Events::kInstancesAdded},
                              {Record(L"Z:\\b.dwg"), Events::kDependenciesCreated},
                              {Record(L"Z:\\x.dwg"), 10},  // no such kind: nothing
                              {Record(L"Z:\\c.dwg"), Events::kDependenciesPurged},
                              {Record(L"Z:\\d.dwg"), Events::kDependenciesUpdateState}});
  EXPECT_THAT(log, ElementsAre(L"added 1 Z:\\a.dwg", L"created 1 Z:\\b.dwg", L"purged 1 Z:\\c.dwg",
                               L"update 1 Z:\\d.dwg"));
}

TEST_F(ChangeMonitorTest, OneChangeIsRaisedInsideATransactionThatEndsOnEveryPath) {
  KrApDocument* const document = NewDocument();
  KrDbDatabase* const database = document->database();
  std::vector<int> active;
  bool fail = false;
  Monitor().DependenciesUpdateState.Hook([&](ChangeMonitor::Records const&) {
    // Logged before the throw, so the failing run leaves an entry too and the list ends up with
    // two.
    active.push_back(database->transactionManager()->numActiveTransactions());
    if (fail) throw std::runtime_error("handler failed");
  });
  ChangeMonitorAccess::RaiseInTransaction(database, Record(L"Z:\\a.dwg"));
  fail = true;
  EXPECT_THROW(ChangeMonitorAccess::RaiseInTransaction(database, Record(L"Z:\\a.dwg")), std::runtime_error);
  // One transaction was active in each run; a first one left open would have made the second entry
  // 2.
  EXPECT_THAT(active, ElementsAre(1, 1));
  // Checked after the run that threw: the exception reached the caller, and the transaction was
  // ended on its way.
  EXPECT_EQ(database->transactionManager()->numActiveTransactions(), 0);
}

// Starts all the databases before it stops the first, so the map grows to the full N and the
// look-ups are timed at that size. Nothing stays watched afterwards, which lets the runs be
// repeated from the same state.
double StartStopSeconds(std::vector<KrDbDatabase*> const& databases) {
  auto const start = std::chrono::steady_clock::now();
  for (KrDbDatabase* const database : databases) ChangeMonitor::Instance().StartDwgReactors(database);
  for (KrDbDatabase* const database : databases) ChangeMonitor::Instance().StopDwgReactors(database);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starting and stopping the reactors of N open documents takes time linear
// in N (each start and stop is a map look-up and three reactor changes).
TEST_F(ChangeMonitorTest, StartingAndStoppingTheReactorsOfManyDocumentsIsLinear) {
  std::vector<KrDbDatabase*> databases;
  // The documents stay open during the timing, so that the collected database pointers remain
  // valid.
  for (int i = 0; i < 1000; ++i) databases.push_back(NewDocument()->database());
  std::vector<KrDbDatabase*> const some(databases.begin(), databases.begin() + 100);
  StartStopSeconds(some);  // warm up
  // The best of several runs of each size, so that a busy machine's pauses
  // do not count.
  double small = StartStopSeconds(some);
  double large = StartStopSeconds(databases);
  for (int round = 0; round < 4; ++round) {
    small = std::min(small, StartStopSeconds(some));
    large = std::min(large, StartStopSeconds(databases));
  }
  double const ratio = large / small;
  std::printf("[ figures  ] start+stop reactors: 100 documents %.2f ms, 1000 documents %.2f ms, ratio %.1f\n",
              small * 1e3, large * 1e3, ratio);
  // Ten times the documents should cost about ten times as much if the work is linear, and about a
  // hundred times if it is quadratic. The limit of 40 lies between the two and leaves room for
  // noise.
  EXPECT_LT(ratio, 40.0);
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);
}

}  // namespace
