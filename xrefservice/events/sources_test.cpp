// The event sources and their forwarding reactors, attached to a real
// headless host.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xrefservice/events/add_in_source.h"
#include "xrefservice/events/coffraed_source.h"
#include "xrefservice/events/document_source.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/forwarding_reactors.h"
#include "xrefservice/events/ref_edit_source.h"
#include "xrefservice/events/testing/events_test.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/long_transaction.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_operations.h"
#include "xrefservice/request/doc_data.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Log = std::vector<std::wstring>;

// The inherited TearDown destroys the Document, Editor and RefEdit sources after each test, so
// handlers hooked on those three may capture a test's locals without being unhooked.
class SourcesTest : public Events::Testing::EventsTest {
 protected:
  // A failed creation is recorded but does not stop the test, because the ASSERT macros of gtest
  // need a function returning void. The result can therefore be null.
  KrApDocument* NewDocument() {
    KrApDocument* document = nullptr;
    EXPECT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
    return document;
  }
};

TEST_F(SourcesTest, DocumentEventsFollowTheDocumentManagerUntilTheSourceIsDestroyed) {
  Log log;
  Events::Document& source = Events::Document::Instance();
  // Makes one handler per event. The prefix pointer is copied, which suits string literals, while
  // the log is held by reference. The title is read when the event is raised, so the document must
  // have its title by then, even at createStarted.
  auto const note = [&log](const wchar_t* what) {
    return [&log, what](KrApDocument& document) { log.push_back(what + document.title()); };
  };
  source.documentCreateStarted.Hook(note(L"createStarted "));
  source.documentCreated.Hook(note(L"created "));
  source.documentBecameCurrent.Hook(note(L"becameCurrent "));
  source.documentToBeActivated.Hook(note(L"toBeActivated "));
  source.documentToBeDeactivated.Hook(note(L"toBeDeactivated "));
  source.documentActivated.Hook(note(L"activated "));
  source.documentToBeDestroyed.Hook(note(L"toBeDestroyed "));

  KrApDocument* const first = NewDocument();
  ASSERT_NE(first, nullptr);
  // ElementsAre checks the order too: the document becomes current between toBeActivated and
  // activated.
  EXPECT_THAT(log, ElementsAre(L"createStarted Drawing1.dwg", L"created Drawing1.dwg", L"toBeActivated Drawing1.dwg",
                               L"becameCurrent Drawing1.dwg", L"activated Drawing1.dwg"));
  log.clear();
  ASSERT_EQ(krDocManagerPtr()->closeDocument(first), Korv::eOk);
  // With no second document to take over, no becameCurrent or activated entry may follow.
  EXPECT_THAT(log, ElementsAre(L"toBeDeactivated Drawing1.dwg", L"toBeDestroyed Drawing1.dwg"));

  // Destroyed: the reactor is off the manager and the handlers are gone
  // with the source; a new source starts empty.
  Events::Document::Destroy();
  // Asked before Instance() is called again, since that call makes a new source.
  EXPECT_FALSE(Events::Document::Exists());
  log.clear();
  NewDocument();
  EXPECT_THAT(log, IsEmpty());
  EXPECT_TRUE(Events::Document::Instance().documentCreated.Empty());
}

TEST_F(SourcesTest, EditorEventsPassTheHostsNotificationsOn) {
  Log log;
  Events::Editor& source = Events::Editor::Instance();
  KrEditor& editor = HostSession().editor();
  // The handler builds a std::wstring from the name, which must not be done with null, so it
  // relies on the source replacing a null name. The brackets keep an empty name visible in the
  // log.
  source.beginDwgOpen.Hook([&](const wchar_t* name) { log.push_back(L"begin [" + std::wstring(name) + L"]"); });
  source.endDwgOpen.Hook([&](const wchar_t* name, KrDbDatabase* database) {
    log.push_back(L"end [" + std::wstring(name) + L"]" + (database != nullptr ? L" db" : L""));
  });
  source.sysVarChanged.Hook([&](std::wstring const& name, bool ok) { log.push_back(name + (ok ? L" ok" : L" failed")); });
  source.pickfirstModified.Hook([&] { log.push_back(L"pickfirst"); });
  source.commandEnded.Hook([&](const wchar_t* name) { log.push_back(L"ended " + std::wstring(name)); });

  // Its content does not matter; the handler only tells a database from null and logs " db" for
  // it.
  KrDbDatabase database;
  editor.notify(&KrEditorReactor::beginDwgOpen, L"\"Z:\\a b.dwg\"");
  editor.notify(&KrEditorReactor::endDwgOpen, L"\"Z:\\a b.dwg\"", &database);
  // A null name has to reach the handler as an empty string and is logged as "begin []".
  editor.notify(&KrEditorReactor::beginDwgOpen, static_cast<const wchar_t*>(nullptr));
  editor.notify(&KrEditorReactor::sysVarChanged, L"CMDECHO", false);
  editor.notify(&KrEditorReactor::commandEnded, L"ERASE");
  editor.setLivePreview(true);
  editor.setPickfirst({1});  // during the live preview: not passed on
  editor.setLivePreview(false);
  editor.setPickfirst({2});
  EXPECT_THAT(log, ElementsAre(L"begin [Z:\\a b.dwg]", L"end [Z:\\a b.dwg] db", L"begin []", L"CMDECHO failed",
                               L"ended ERASE", L"pickfirst"));

  // The host's editor outlives the source, so the next notification is still sent; it must find no
  // reactor of the source.
  Events::Editor::Destroy();
  log.clear();
  editor.notify(&KrEditorReactor::commandEnded, L"ERASE");
  EXPECT_THAT(log, IsEmpty());
}

// Needs no host, hence TEST and not TEST_F. A pair of quotes goes only when both ends have one and
// something stands between them: the three characters "x" become x, but the two characters "" and
// a single quote stay as they are. Only the outer pair goes, so ""a"" becomes "a", and null
// becomes the empty string.
TEST(ForwardingReactors, DrawingOpenNamesLoseOnePairOfSurroundingQuotes) {
  struct Case {
    const wchar_t* given;
    const wchar_t* passed;
  };
  Case const cases[] = {
      {L"\"a.dwg\"", L"a.dwg"},  {L"\"\"", L"\"\""},          {L"\"a.dwg", L"\"a.dwg"},
      {L"a.dwg\"", L"a.dwg\""},  {L"\"x\"", L"x"},            {L"\"\"a\"\"", L"\"a\""},
      {L"a.dwg", L"a.dwg"},      {L"", L""},                  {nullptr, L""},
      {L"\"", L"\""},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Events::WithoutSurroundingQuotes(c.given), c.passed) << (c.given != nullptr ? "" : "null");
  }
}

TEST_F(SourcesTest, RemovingAReceiversHandlersLeavesTheOthersInTheirOrder) {
  Log log;
  // Only the addresses of these two integers count: they tell the receivers apart, and their
  // values are never read.
  int mine = 0;
  int other = 0;
  Events::Editor& source = Events::Editor::Instance();
  // The two receivers hook in turn, so the removal has to take out the first and third handlers
  // and keep the second and fourth in order.
  source.commandEnded.Hook(&mine, [&](const wchar_t*) { log.push_back(L"mine 1"); });
  source.commandEnded.Hook(&other, [&](const wchar_t*) { log.push_back(L"other 1"); });
  source.commandEnded.Hook(&mine, [&](const wchar_t*) { log.push_back(L"mine 2"); });
  source.commandEnded.Hook(&other, [&](const wchar_t*) { log.push_back(L"other 2"); });
  source.lispEnded.Hook(&mine, [&] { log.push_back(L"mine lisp"); });
  source.lispEnded.Hook(&other, [&] { log.push_back(L"other lisp"); });

  // One call covers the source's different events, here commandEnded and lispEnded.
  source.__RemoveAllEventHandlers(&mine);
  source.commandEnded.Raise(L"X");
  source.lispEnded.Raise();
  EXPECT_THAT(log, ElementsAre(L"other 1", L"other 2", L"other lisp"));
}

TEST_F(SourcesTest, AReferenceEditBeginsAndEndsOncePerDocumentWhicheverPathReportsIt) {
  Log log;
  Events::RefEdit& source = Events::RefEdit::Instance();
  source.BeginXrefEdit.Hook([&] { log.push_back(L"begin"); });
  source.AbortXrefEdit.Hook([&] { log.push_back(L"abort"); });
  source.EndXrefEdit.Hook([&] { log.push_back(L"end"); });
  KrApDocument* const first = NewDocument();
  KrApDocument* const second = NewDocument();
  KrApLongTransactionManager& transactions = HostSession().longTransactions();

  // A null document is ignored, so it logs no begin.
  source.BeginRefEdit(nullptr);
  source.EndRefEdit(first);  // no edit began
  EXPECT_THAT(log, IsEmpty());

  // A client reports the begin, the host's long transaction too: once.
  source.BeginRefEdit(first);
  source.BeginRefEdit(first);
  KrDbObjectId id;
  ASSERT_EQ(transactions.checkOut(id, first, KrDbLongTransaction::kXrefDb, L"edit"), Korv::eOk);
  // Three reports, two from the client and one from the check-out, give one entry.
  EXPECT_THAT(log, ElementsAre(L"begin"));
  // The running edit is marked in the document's own data, which fits the rule that each document
  // has its own begin and end.
  EXPECT_TRUE(exkr_service::CDocData::docData(*first).Flag(exkr_service::CDocData::kFlagRefEdit));

  // The other document has a reference edit of its own.
  ASSERT_EQ(transactions.checkOut(id, second, KrDbLongTransaction::kXrefDb, L"edit"), Korv::eOk);
  EXPECT_THAT(log, ElementsAre(L"begin", L"begin"));

  // Checking in ends it (as abort, never as end); a client's end after it
  // raises nothing more.
  ASSERT_EQ(transactions.checkIn(first), Korv::eOk);
  source.EndRefEdit(first);
  // Aborting ends the other.
  ASSERT_EQ(transactions.abortLongTransaction(second), Korv::eOk);
  // Four entries for two edits: a begin for each document, an abort for the check-in of the first
  // and an abort for the second.
  EXPECT_THAT(log, ElementsAre(L"begin", L"begin", L"abort", L"abort"));

  // A long transaction within one drawing is no reference edit.
  log.clear();
  ASSERT_EQ(transactions.checkOut(id, first, KrDbLongTransaction::kSameDb, L"work"), Korv::eOk);
  ASSERT_EQ(transactions.abortLongTransaction(first), Korv::eOk);
  EXPECT_THAT(log, IsEmpty());
}

// Accepts a single database by comparing addresses. The pointer is neither owned nor followed;
// built with null, the enabler would accept exactly a null database.
class DatabaseEnabler : public Service::IEnabler {
 public:
  explicit DatabaseEnabler(const KrDbDatabase* accepted) : accepted_(accepted) {}
  bool IsEnabled(const KrDbDatabase* database) const override { return database == accepted_; }

 private:
  const KrDbDatabase* accepted_;
};

TEST_F(SourcesTest, FileLocksAreReportedOnlyForDatabasesTheEnablerAccepts) {
  KrApDocument* const document = NewDocument();
  KrApDocument* const other = NewDocument();
  std::vector<KrDbObjectId> reported;
  Events::RefEdit& source = Events::RefEdit::Instance();
  source.preXrefLockFile.Hook([&](KrDbObjectId id) { reported.push_back(id); });
  // The test calls the source's reactor directly, so it needs no attached drawing and no file to
  // lock.
  auto& reactor = source.Reactors().editorReactor();
  // The ids serve only to lead to a database, which is what the enabler is asked about.
  KrDbObjectId const mine = document->database()->modelSpaceId();
  KrDbObjectId const theirs = other->database()->modelSpaceId();

  reactor.xrefLockFileWillStart(mine);  // no enabler yet
  DatabaseEnabler const enabler(document->database());
  source.Initialize(&enabler);
  reactor.xrefLockFileWillStart(theirs);  // declined
  reactor.xrefLockFileWillStart(mine);
  // One entry for three notifications: the first came before there was an enabler, and the second
  // belonged to the other document's database.
  EXPECT_THAT(reported, ElementsAre(mine));
  // The source outlives this function and was given the address of a local enabler, so that
  // address is withdrawn before the enabler is destroyed.
  source.Initialize(nullptr);
}

TEST_F(SourcesTest, AHandlerOfTheFileLockCanKeepTheHostFromLockingTheFile) {
  // Here the host itself sends the notification, which takes a real reference: host.dwg attaches
  // a.dwg as block A, and both must be written before the host drawing can be opened.
  Korv::Testing::ProjectBuilder project;
  project.Drawing("host.dwg").Attach(L"A", L"a.dwg");
  project.Drawing("a.dwg");
  project.Write();
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(project.Host("host.dwg").c_str(), document), Korv::eOk);
  KrDbObjectId block;
  {
    KrDbBlockTable* table = nullptr;
    ASSERT_EQ(document->database()->getBlockTable(table, KrDb::kForRead), Korv::eOk);
    table->getAt(L"A", block);
    // The fixture checks for objects left open, so the table is closed as soon as the id is known.
    table->close();
  }
  Events::RefEdit& source = Events::RefEdit::Instance();
  DatabaseEnabler const enabler(document->database());
  source.Initialize(&enabler);
  // Captured by reference, so changing it later changes what the hooked handler does.
  bool veto = true;
  std::vector<KrDbObjectId> reported;
  // Declared after the variables its handler refers to, and so destroyed before them.
  Events::ScopedHandler const handler(source.preXrefLockFile, source.preXrefLockFile.Hook([&](KrDbObjectId id) {
    reported.push_back(id);
    if (veto) source.vetoXrefLockFile();
  }));
  int type = 0;
  {
    KrEdXrefFileLock lock;
    // A veto is no error: lockFile() still returns eOk, and only isLocked() tells that nothing was
    // locked.
    EXPECT_EQ(lock.lockFile(type, block), Korv::eOk);
    EXPECT_FALSE(lock.isLocked()) << "vetoed";
  }
  veto = false;
  {
    // A new lock object, so nothing carries over from the vetoed attempt.
    KrEdXrefFileLock lock;
    EXPECT_EQ(lock.lockFile(type, block), Korv::eOk);
    EXPECT_TRUE(lock.isLocked());
  }
  // The vetoed attempt is reported as well, which gives two entries. The veto holds for that one
  // attempt and is not remembered for the next.
  EXPECT_THAT(reported, ElementsAre(block, block));
  // Withdrawn for the same reason as in the test above: the enabler is a local.
  source.Initialize(nullptr);
}

TEST_F(SourcesTest, TheClientsMeetingPointsRaiseWhatTheirClientsHook) {
  int started = 0;
  int completed = 0;
  Events::Coffraed& coffraed = Events::Coffraed::Instance();
  // The fixture does not destroy the Coffraed and AddIn sources, so the handlers, which capture
  // locals, are held by scoped objects instead.
  Events::ScopedHandler const a(coffraed.eFarsendStarted, coffraed.eFarsendStarted.Hook([&] { ++started; }));
  Events::ScopedHandler const b(coffraed.eFarsendCompleted, coffraed.eFarsendCompleted.Hook([&] { ++completed; }));
  coffraed.raise_eFarsendStarted();
  coffraed.raise_eFarsendCompleted();
  coffraed.raise_eFarsendCompleted();
  // The counts differ on purpose, 1 and 2, so that a raise wired to the wrong event would show.
  EXPECT_EQ(started, 1);
  EXPECT_EQ(completed, 2);

  std::vector<bool> suppressed;
  Events::AddIn& addIn = Events::AddIn::Instance();
  Events::ScopedHandler const c(addIn.SuppressNotifications,
                                addIn.SuppressNotifications.Hook([&](bool on) { suppressed.push_back(on); }));
  addIn.SuppressNotifications.Raise(true);
  EXPECT_THAT(suppressed, ElementsAre(true));
  // Each call must give the same object, or a client that raises and a client that hooks would not
  // meet.
  EXPECT_EQ(&Events::AddIn::Instance(), &addIn);
}

}  // namespace
