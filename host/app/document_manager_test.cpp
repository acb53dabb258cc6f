/*
 * Tests the document manager through a real session: the order of its notifications, iteration,
 * locks, queued text and a failed open. Further tests cover what hangs on a document, namely its
 * saved modification state, its per-document data and its long transactions. The order tests
 * attach logging reactors, act on the documents and compare the log with the full expected list,
 * so an extra, lost or swapped notification fails them. Reactors that are locals of a fixture test
 * are removed before it ends, because the session outlives them.
 */
#include "host/app/document_manager.h"

#include <gtest/gtest.h>

#include "host/app/app_status.h"
#include "host/app/data_manager.h"
#include "host/app/doc_lock.h"
#include "host/app/long_transaction.h"
#include "host/app/session.h"
#include "host/app/test_support.h"
#include "host/db/database.h"
#include "host/db/host_application_services.h"
#include "host/testing/no_open_objects.h"

namespace {

using Korv::App::Session;
using Korv::App::Testing::DocumentLog;
using Korv::App::Testing::EditorLog;
using Korv::App::Testing::Log;

class Documents : public Korv::Testing::LedgerTest {
 protected:
  // A failed creation is reported but does not stop the test; the null set by the manager is then
  // returned.
  KrApDocument* New() {
    KrApDocument* document = nullptr;
    EXPECT_EQ(session_.documents().newDocument(document), Korv::eOk);
    return document;
  }
  // GoogleTest builds a new fixture for each test, so every test here starts without documents and
  // untitled numbering begins at Drawing1.
  Session session_;
};

TEST_F(Documents, NewAndCloseTellTheReactorsInOrder) {
  Log log;
  DocumentLog documentLog(log);
  EditorLog editorLog(log);
  // Both reactors write to one log, which is what lets the test check how document and editor
  // notifications interleave.
  session_.documents().addReactor(&documentLog);
  session_.editor().addReactor(&editorLog);
  KrApDocument* const first = New();
  KrApDocument* const second = New();
  // Closing the active document clears the active pointer, so Drawing1 is then activated with no
  // further toBeDeactivated before it.
  ASSERT_EQ(session_.documents().closeDocument(second), Korv::eOk);
  EXPECT_EQ(log, (Log{
                     L"createStarted Drawing1.dwg", L"databaseConstructed", L"created Drawing1.dwg",
                     L"toBeActivated Drawing1.dwg", L"becameCurrent Drawing1.dwg", L"activated Drawing1.dwg",
                     L"createStarted Drawing2.dwg", L"databaseConstructed", L"created Drawing2.dwg",
                     L"toBeDeactivated Drawing1.dwg", L"toBeActivated Drawing2.dwg",
                     L"becameCurrent Drawing2.dwg", L"activated Drawing2.dwg",
                     // close
                     L"beginDocClose", L"toBeDeactivated Drawing2.dwg", L"toBeDestroyed Drawing2.dwg",
                     L"databaseToBeDestroyed", L"destroyed Drawing2.dwg", L"toBeActivated Drawing1.dwg",
                     L"becameCurrent Drawing1.dwg", L"activated Drawing1.dwg",
                 }));
  EXPECT_EQ(session_.documents().curDocument(), first);
  EXPECT_EQ(krdbHostApplicationServices()->workingDatabase(), first->database());

  // Making current without activation tells only that.
  KrApDocument* const third = New();
  log.clear();
  ASSERT_EQ(session_.documents().setCurDocument(first), Korv::eOk);
  EXPECT_EQ(log, (Log{L"becameCurrent Drawing1.dwg"}));
  EXPECT_EQ(session_.documents().mdiActiveDocument(), third);
  session_.documents().removeReactor(&documentLog);
  session_.editor().removeReactor(&editorLog);
}

TEST_F(Documents, IteratorWalksInCreationOrderAndSkipsClosedOnes) {
  KrApDocument* const a = New();
  KrApDocument* const b = New();
  KrApDocument* const c = New();
  EXPECT_EQ(session_.documents().document(b->database()), b);
  EXPECT_EQ(session_.documents().document(nullptr), nullptr);
  auto iterator = session_.documents().newKrApDocumentIterator();
  std::vector<KrApDocument*> seen;
  for (; !iterator->done(); iterator->step()) {
    seen.push_back(iterator->document());
    // The second document is closed while the iterator stands on the first, so it is still in the
    // iterator's copy and must be skipped by the next step.
    if (iterator->document() == a) session_.documents().closeDocument(b);
  }
  EXPECT_EQ(seen, (std::vector<KrApDocument*>{a, c}));
  EXPECT_EQ(iterator->document(), nullptr);
}

TEST_F(Documents, LockModesNestAndCarryTheirCommandNames) {
  KrApDocManager& manager = session_.documents();
  KrApDocument* const document = New();
  EXPECT_EQ(document->lockMode(), KrAp::kDocUnlocked);
  EXPECT_TRUE(document->isIdle());
  ASSERT_EQ(manager.lockDocument(document, KrAp::kDocLockRead), Korv::eOk);
  EXPECT_EQ(document->lockMode(), KrAp::kDocLockRead);
  // The second lock goes on top of the first, so the mode reads as write until one unlock brings
  // the read lock back.
  ASSERT_EQ(manager.lockDocument(document, KrAp::kDocLockWrite, L"External References", L"XREF"), Korv::eOk);
  EXPECT_EQ(document->lockMode(), KrAp::kDocLockWrite);
  EXPECT_STREQ(document->lockGlobalCommandName(), L"External References");
  EXPECT_STREQ(document->lockLocalCommandName(), L"XREF");
  EXPECT_FALSE(document->isIdle());
  EXPECT_EQ(manager.unlockDocument(document), Korv::eOk);
  EXPECT_EQ(document->lockMode(), KrAp::kDocLockRead);
  EXPECT_EQ(manager.unlockDocument(document), Korv::eOk);
  // Two locks were taken and two given back, so a third unlock has nothing to release.
  EXPECT_EQ(manager.unlockDocument(document), Korv::eNotLocked);
  EXPECT_EQ(manager.lockDocument(document, 1), Korv::eLockViolation);
  EXPECT_EQ(manager.lockDocument(nullptr, KrAp::kDocLockWrite), Korv::eNoDocument);
  {
    // The block's end destroys the lock object, and the check after it shows that this gave the
    // lock back.
    KrAxDocLock const lock(document);
    EXPECT_EQ(lock.lockStatus(), Korv::eOk);
    EXPECT_EQ(document->lockMode(), KrAp::kDocLockWrite);
  }
  EXPECT_EQ(document->lockMode(), KrAp::kDocUnlocked);
}

TEST_F(Documents, PushAndPopDbmodRestoreTheModificationState) {
  KrApDocument* const document = New();
  document->database()->setDbmod(1);
  // Saves 1; the value then becomes 5 and the pop brings 1 back. The second pop finds nothing
  // saved and is refused.
  ASSERT_EQ(document->pushDbmod(), Korv::eOk);
  document->database()->setDbmod(5);
  ASSERT_EQ(document->popDbmod(), Korv::eOk);
  EXPECT_EQ(document->database()->dbmod(), 1);
  EXPECT_EQ(document->popDbmod(), Korv::eInvalidInput);
}

TEST_F(Documents, QueuedTextRunsWhenTheDocumentIsIdle) {
  KrApDocManager& manager = session_.documents();
  KrApDocument* const document = New();
  Log log;
  EditorLog editorLog(log);
  session_.editor().addReactor(&editorLog);
  ASSERT_EQ(manager.lockDocument(document, KrAp::kDocLockWrite), Korv::eOk);
  // Activation and echo are off, so the call does no more than queue the text.
  ASSERT_EQ(manager.sendStringToExecute(document, L"U\n", false, false, false), Korv::eOk);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(session_.RunIdle(), 0u);  // locked: not idle
  // Unlocking makes the document idle but does not run the text; the next RunIdle does, and counts
  // one string.
  manager.unlockDocument(document);
  EXPECT_EQ(session_.RunIdle(), 1u);
  EXPECT_EQ(log, (Log{L"commandWillStart U", L"commandEnded U"}));
  session_.editor().removeReactor(&editorLog);
}

TEST_F(Documents, OpeningAMissingFileLeavesNoDocument) {
  Log log;
  DocumentLog documentLog(log);
  session_.documents().addReactor(&documentLog);
  KrApDocument* document = nullptr;
  EXPECT_EQ(session_.documents().openDocument(L"Z:\\no\\such\\drawing.dwg", document),
            Korv::eDrawingFileNotFound);
  EXPECT_EQ(document, nullptr);
  // The document is listed before its file is read, so a count of zero shows that the failed open
  // took it out again.
  EXPECT_EQ(session_.documents().documentCount(), 0u);
  EXPECT_EQ(log, (Log{L"createStarted drawing.dwg", L"createCanceled drawing.dwg"}));
  session_.documents().removeReactor(&documentLog);
}

struct Counter {
  int value = 0;
};

TEST(DocumentData, IsMadeOnFirstUseAndGoesWithItsDocument) {
  KrApDataManager<Counter>* manager = nullptr;
  // Owned outside both session blocks, so the same data manager lives through the end of one
  // session and the start of the next.
  auto owner = std::make_unique<KrApDataManager<Counter>>();
  manager = owner.get();
  {
    Session session;
    KrApDocument* a = nullptr;
    KrApDocument* b = nullptr;
    session.documents().newDocument(a);
    session.documents().newDocument(b);
    // Asking does not make the data; the first docData call for a document does.
    EXPECT_FALSE(manager->hasData(a));
    manager->docData(a).value = 7;
    // The second document was made last and is therefore current; its counter goes from 0 to 1 and
    // leaves the 7 of the first alone.
    ++manager->docData().value;  // the current document, b
    EXPECT_EQ(manager->docData(a).value, 7);
    EXPECT_EQ(manager->docData(b).value, 1);
    session.documents().closeDocument(a);
    EXPECT_FALSE(manager->hasData(a));
    EXPECT_TRUE(manager->hasData(b));
  }
  {
    // A later session: the manager attaches to it and starts afresh.
    Session session;
    KrApDocument* c = nullptr;
    session.documents().newDocument(c);
    // A fresh 0, not the 7 or 1 of the earlier session, even if the new document happens to reuse
    // an old address.
    EXPECT_EQ(manager->docData(c).value, 0);
    EXPECT_TRUE(session.documents().hasReactor(manager));
    session.documents().closeDocument(c);
    EXPECT_FALSE(manager->hasData(c));
  }
  owner.reset();
}

class LongTransactionLog : public KrApLongTransactionReactor {
 public:
  void beginCheckOut(KrDbLongTransaction& t) override { Add(L"beginCheckOut", t); }
  void endCheckIn(KrDbLongTransaction& t) override { Add(L"endCheckIn", t); }
  void abortLongTransaction(KrDbLongTransaction& t) override { Add(L"abort", t); }
  std::vector<std::wstring> log;
  std::vector<KrApDocument*> documents;

 private:
  void Add(const wchar_t* what, KrDbLongTransaction& transaction) {
    log.push_back(std::wstring(what) + L" " + std::to_wstring(transaction.type()));
    // Goes from the transaction's object id to its database and from there to the document, so the
    // test can check that each notification leads to the right one.
    documents.push_back(krDocManagerPtr()->document(transaction.objectId().database()));
  }
};

TEST_F(Documents, LongTransactionsTellTheirReactorsAndNameTheirDocument) {
  KrApDocument* const document = New();
  LongTransactionLog reactor;
  KrApLongTransactionManager* const manager = krapLongTransactionManagerPtr();
  ASSERT_NE(manager, nullptr);
  manager->addReactor(&reactor);
  KrDbObjectId id;
  ASSERT_EQ(manager->checkOut(id, document, KrDbLongTransaction::kXrefDb, L"A"), Korv::eOk);
  EXPECT_EQ(manager->currentLongTransactionFor(document), id);
  // Refused while the first check-out is still open, and no notification is sent: the log below
  // holds four entries, two for each transaction that did start. After the check-in the same
  // document can be checked out again.
  EXPECT_EQ(manager->checkOut(id, document, 0, L"B"), Korv::eInvalidInput);
  ASSERT_EQ(manager->checkIn(document), Korv::eOk);
  EXPECT_TRUE(manager->currentLongTransactionFor(document).isNull());
  ASSERT_EQ(manager->checkOut(id, document, KrDbLongTransaction::kSameDb, L"C"), Korv::eOk);
  ASSERT_EQ(manager->abortLongTransaction(document), Korv::eOk);
  EXPECT_EQ(reactor.log, (std::vector<std::wstring>{L"beginCheckOut 1", L"endCheckIn 1", L"beginCheckOut 0",
                                                    L"abort 0"}));
  EXPECT_EQ(reactor.documents, (std::vector<KrApDocument*>(4, document)));
  EXPECT_EQ(document->database()->dbmod(), 0);  // host bookkeeping, not a change
  manager->removeReactor(&reactor);
}

}  // namespace
