/*
 * Checks that the scoped guards change the host's state while they live and put it back
 * afterwards. The tests share a fixture that makes a new document each time, and they read lock
 * mode, undo recording and transaction count from the host, not from the guard. Inner blocks end a
 * guard at a chosen point, so the state can be compared during and after its life. An editor
 * reactor adds what outside listeners see while an operation starts and ends.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/app_status.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/editor_reactor.h"
#include "host/db/database.h"
#include "host/db/host_application_services.h"
#include "host/db/object.h"
#include "host/db/transaction_manager.h"
#include "host/db/undo_controller.h"
#include "xrefservice/hostutil/auto_doc_lock.h"
#include "xrefservice/hostutil/auto_push_pop_dbmod.h"
#include "xrefservice/hostutil/auto_sys_var.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/hostutil/modeless_operation.h"
#include "xrefservice/hostutil/quell_messages.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/testing/host_session.h"

namespace {

class GuardTest : public KrxTesting::HostTest {
 protected:
  // Names the folder of the mechanical fixture, for the test that loads Module::kKrme.
  std::vector<std::wstring> ModulePath() const override {
    return {KrxTesting::HostFolder(KORV_MECHANICAL_FIXTURE_DIR)};
  }
  void SetUp() override {
    // The base has to come first, since it brings up the host whose document manager is used next.
    KrxTesting::HostTest::SetUp();
    ASSERT_EQ(krDocManagerPtr()->newDocument(document_), Korv::eOk);
  }

  KrApDocument& Document() { return *document_; }
  KrApDocManager& Manager() { return *krDocManagerPtr(); }
  int LockMode() { return Document().lockMode(); }
  bool Recording() { return Document().database()->undoController()->undoRecording(); }
  int ActiveTransactions() { return Document().transactionManager()->numActiveTransactions(); }

  // Adds an object to the document's database; a transaction around it
  // takes it back when aborted.
  KrDbObjectId AddObject() {
    KrDbObjectId id;
    auto* const object = new KrDbObject;
    EXPECT_EQ(Document().database()->addKrDbObject(id, object), Korv::eOk);
    // The database holds the object once it is added, so it is closed here and not deleted.
    object->close();
    return id;
  }

  KrApDocument* document_ = nullptr;
};

TEST_F(GuardTest, AutoDocLockLocksAnUnlockedDocumentAndUnlocksOnce) {
  {
    Coffra::AutoDocLock const lock(&Document());
    EXPECT_EQ(lock.getLockStatus(), Korv::eOk);
    EXPECT_EQ(LockMode(), KrAp::kDocLockWrite);
  }
  // Asks only that the write lock is gone and does not fix which mode an unlocked document
  // reports.
  EXPECT_NE(LockMode(), KrAp::kDocLockWrite);

  // An early unlock, then someone else locks: the guard's end leaves that.
  {
    Coffra::AutoDocLock lock(&Document());
    lock.unlockDocument();
    EXPECT_NE(LockMode(), KrAp::kDocLockWrite);
    ASSERT_EQ(Manager().lockDocument(&Document(), KrAp::kDocLockWrite), Korv::eOk);
    // The lock now held is the test's own. Both this call and the destructor after it could
    // release it by mistake; released_ makes both return at once.
    lock.unlockDocument();
  }
  EXPECT_EQ(LockMode(), KrAp::kDocLockWrite);
  EXPECT_EQ(Manager().unlockDocument(&Document()), Korv::eOk);
}

TEST_F(GuardTest, AutoDocLockOnADocumentLockedForWritingTakesNothing) {
  ASSERT_EQ(Manager().lockDocument(&Document(), KrAp::kDocLockWrite), Korv::eOk);
  {
    Coffra::AutoDocLock const lock(&Document());
    EXPECT_EQ(lock.getLockStatus(), Korv::eOk);
  }
  EXPECT_EQ(LockMode(), KrAp::kDocLockWrite) << "the guard gave back a lock it did not take";
  EXPECT_EQ(Manager().unlockDocument(&Document()), Korv::eOk);
  // Had the guard taken a second lock and kept it, this call would find one to release.
  EXPECT_EQ(Manager().unlockDocument(&Document()), Korv::eNotLocked) << "one lock was held in all";
}

TEST_F(GuardTest, AutoDocLockWithoutKeepUndoKeepsTheWorkOutOfTheUndoRecord) {
  ASSERT_TRUE(Recording());
  // Runs with and without an existing lock, because the undo switch must not depend on whether the
  // guard had to take one.
  for (bool const alreadyLocked : {false, true}) {
    SCOPED_TRACE(alreadyLocked);
    if (alreadyLocked) {
      ASSERT_EQ(Manager().lockDocument(&Document(), KrAp::kDocLockWrite), Korv::eOk);
    }
    {
      Coffra::AutoDocLock lock(&Document(), false);
      EXPECT_FALSE(Recording());
      lock.unlockDocument();
      EXPECT_TRUE(Recording()) << "the switch goes back at the unlock";
    }
    EXPECT_TRUE(Recording());
    if (alreadyLocked) {
      EXPECT_EQ(Manager().unlockDocument(&Document()), Korv::eOk);
    }
  }
  // Recording that was off stays off.
  Document().database()->undoController()->setUndoRecording(false);
  { Coffra::AutoDocLock const lock(&Document(), false); }
  EXPECT_FALSE(Recording());
  {
    // With keepUndo true the guard leaves the switch alone, so recording that is off is not turned
    // on.
    Coffra::AutoDocLock const lock(&Document(), true);
    EXPECT_FALSE(Recording());
  }
}

TEST_F(GuardTest, AutoDocLockByIdFindsTheDocumentOrSaysWhyNot) {
  {
    // The id leads to its database, and the document manager then gives the document that shows
    // it.
    Coffra::AutoDocLock const lock(Document().database()->modelSpaceId());
    EXPECT_EQ(lock.getLockStatus(), Korv::eOk);
    EXPECT_EQ(LockMode(), KrAp::kDocLockWrite);
  }
  EXPECT_NE(LockMode(), KrAp::kDocLockWrite);

  struct Case {
    const char* what;
    KrDbObjectId id;
    int status;
  };
  Case const cases[] = {
      {"null id", KrDbObjectId(), 16},
      {"id of no live object", KrDbObjectId::fromValue(0xfffffffffff0ull), 124},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // The null id stops at the constructor's first check with 16, the other at the second with
    // 124, so neither gets as far as lockDocument().
    Coffra::AutoDocLock const lock(c.id);
    EXPECT_EQ(lock.getLockStatus(), c.status);
  }
  // A null document passes through the other constructor, and lockDocument() turns it into 330.
  Coffra::AutoDocLock const none(static_cast<KrApDocument*>(nullptr));
  EXPECT_EQ(none.getLockStatus(), 330);
}

// What the editor hears of modeless operations, with the document's state
// at that moment.
class ModelessLog : public KrEditorReactor {
 public:
  explicit ModelessLog(KrApDocument& document) : document_(document) {}
  void modelessOperationWillStart(const wchar_t* name) override { Add(L"start ", name); }
  void modelessOperationEnded(const wchar_t* name) override { Add(L"end ", name); }
  std::vector<std::wstring> lines;

 private:
  // Reads the document when the event arrives, so a line such as "start KRXOP lock 4 transactions
  // 1" shows how far the operation had got at that moment.
  void Add(std::wstring const& what, const wchar_t* name) {
    lines.push_back(what + name + L" lock " + std::to_wstring(document_.lockMode()) + L" transactions " +
                    std::to_wstring(document_.transactionManager()->numActiveTransactions()));
  }
  KrApDocument& document_;
};

TEST_F(GuardTest, ModelessOperationBracketsItsWorkInOrder) {
  ModelessLog log(Document());
  krEditor()->addReactor(&log);
  {
    // The last argument, false, keeps the work out of the undo record, as the Recording() check
    // below confirms.
    Coffra::ModelessOperation const operation(Document(), L"KRXOP", L"krxop", false);
    EXPECT_EQ(operation.operationStatus(), Korv::eOk);
    EXPECT_EQ(&operation.document(), &Document());
    EXPECT_EQ(ActiveTransactions(), 1);
    EXPECT_FALSE(Recording());
    EXPECT_EQ(std::wstring(Document().lockGlobalCommandName()), L"KRXOP");
    EXPECT_EQ(std::wstring(Document().lockLocalCommandName()), L"krxop");
  }
  // The log is a local object, so it must be off the editor before the test returns.
  krEditor()->removeReactor(&log);
  // The start is announced once the lock and the transaction are in place. The end comes after the
  // transaction is closed, count 0, but while the lock mode is still the same.
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"start KRXOP lock 4 transactions 1",
                                                  L"end KRXOP lock 4 transactions 0"}));
  EXPECT_NE(LockMode(), KrAp::kDocLockWrite);
  EXPECT_TRUE(Recording());
}

TEST_F(GuardTest, ModelessOperationEndsOrAbortsItsTransactionByItsStatus) {
  KrDbObjectId kept;
  KrDbObjectId dropped;
  {
    // No status is set here, so the operation counts as successful and its transaction is ended,
    // not aborted.
    Coffra::ModelessOperation const operation(Document(), L"KRXOP", L"krxop");
    kept = AddObject();
  }
  {
    Coffra::ModelessOperation operation(Document(), L"KRXOP", L"krxop");
    dropped = AddObject();
    // The status is looked at when the operation ends, so it can be set after the work is done.
    operation.setOperationStatus(Korv::eInvalidInput);
  }
  EXPECT_TRUE(kept.isValid());
  EXPECT_FALSE(dropped.isValid()) << "a failed operation's own transaction is aborted";
  EXPECT_EQ(ActiveTransactions(), 0);
}

TEST_F(GuardTest, ModelessOperationLeavesTransactionsToOthers) {
  // One active already: the operation starts none and ends none.
  Document().transactionManager()->startTransaction();
  {
    Coffra::ModelessOperation operation(Document(), L"KRXOP", L"krxop");
    EXPECT_EQ(ActiveTransactions(), 1);
    // This status would abort a transaction of the operation's own; the outer one must come
    // through it untouched.
    operation.setOperationStatus(Korv::eInvalidInput);
  }
  EXPECT_EQ(ActiveTransactions(), 1);
  // eOk shows that the outer transaction was still there to end.
  EXPECT_EQ(Document().transactionManager()->endTransaction(), Korv::eOk);

  // The mechanical engine runs its own.
  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  {
    Coffra::ModelessOperation const operation(Document(), L"KRXOP", L"krxop");
    // No transaction was active beforehand, which would otherwise make the count 1 as in the
    // bracketing test. With the module loaded it stays 0.
    EXPECT_EQ(ActiveTransactions(), 0);
  }
}

TEST_F(GuardTest, CopiesOfAModelessOperationEndItOnce) {
  ModelessLog log(Document());
  krEditor()->addReactor(&log);
  {
    Coffra::ModelessOperation const operation(Document(), L"KRXOP", L"krxop");
    {
      Coffra::ModelessOperation copy = operation;
      copy.setOperationStatus(Korv::eInvalidInput);
    }
    EXPECT_EQ(LockMode(), KrAp::kDocLockWrite) << "the copy's end must not unlock";
    EXPECT_EQ(ActiveTransactions(), 1);
    // The status was set on the copy and is read from the original: copies share one state, and
    // the operation ends when the last of them goes.
    EXPECT_EQ(operation.operationStatus(), Korv::eInvalidInput);
  }
  krEditor()->removeReactor(&log);
  // Two objects, but one start line and one end line.
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_NE(LockMode(), KrAp::kDocLockWrite);
  EXPECT_EQ(ActiveTransactions(), 0);
}

TEST_F(GuardTest, AutoSysVarPutsTheValueBack) {
  ASSERT_EQ(kred::SetVar(L"CMDECHO", short{1}), kred::kNormal);
  // Begins with a value the test never sets, so a first read that fails cannot pass for a right
  // one.
  short value = -1;
  {
    KrxUtil::AutoSysVar const echo(L"CMDECHO", short{0});
    kred::GetVar(L"CMDECHO", value);
    EXPECT_EQ(value, 0);
    {
      // The outer guard saved 1 and this one saves 0, so the value runs 1, 0, 1, 0, 1 as the
      // guards nest and end. The lower-case name must reach the same variable.
      KrxUtil::AutoSysVar const again(L"cmdecho", short{1});
      kred::GetVar(L"CMDECHO", value);
      EXPECT_EQ(value, 1);
    }
    kred::GetVar(L"CMDECHO", value);
    EXPECT_EQ(value, 0);
  }
  kred::GetVar(L"CMDECHO", value);
  EXPECT_EQ(value, 1);

  // The wrong form throws, and changes nothing.
  EXPECT_THROW(KrxUtil::AutoSysVar(L"CMDECHO", std::wstring(L"0")), std::range_error);
  // The other direction: a string variable given a short. The constructor throws while reading,
  // before it sets anything.
  EXPECT_THROW(KrxUtil::AutoSysVar(L"DWGNAME", short{0}), std::range_error);
  kred::GetVar(L"CMDECHO", value);
  EXPECT_EQ(value, 1);

  // Unknown names: nothing to read, nothing restored, nothing thrown.
  { KrxUtil::AutoSysVar const unknown(L"NOSUCHVARIABLE", short{3}); }
  { KrxUtil::AutoSysVar const unknown(L"NOSUCHVARIABLE", std::wstring(L"x")); }
}

TEST_F(GuardTest, AutoPushPopDBMODPutsTheFlagBackAndPopsWhatItPushed) {
  KrDbDatabase& database = *Document().database();
  for (int const before : {0, 5}) {
    SCOPED_TRACE(before);
    database.setDbmod(before);
    {
      KrxUtil::AutoPushPopDBMOD const keep(Document());
      // Moves the flag across zero in both rounds: 0 becomes 1, and 5 becomes 0. The exact 5 must
      // return, not just some nonzero value.
      database.setDbmod(before == 0 ? 1 : 0);
    }
    EXPECT_EQ(database.dbmod(), before);
  }
  // Popping with nothing pushed gives eInvalidInput; eOk would mean that a guard had left its push
  // behind.
  EXPECT_EQ(Document().popDbmod(), Korv::eInvalidInput) << "a push left on the stack";
}

TEST_F(GuardTest, QuellMessagesSilencesTheHostAndPutsItBack) {
  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  ASSERT_EQ(kred::SetVar(L"CMDECHO", short{1}), kred::kNormal);
  short echo = -1;
  // The second round starts with the display already off. A guard that simply turned it on at its
  // end would pass the first round and fail this one.
  for (bool const shown : {true, false}) {
    SCOPED_TRACE(shown);
    services->enableMessageDisplay(shown);
    {
      KrxUtil::QuellMessages const quiet;
      EXPECT_EQ(services->readyToDisplayMessages(), 0);
      kred::GetVar(L"CMDECHO", echo);
      EXPECT_EQ(echo, 0);
    }
    EXPECT_EQ(services->readyToDisplayMessages(), shown ? 1 : 0);
    kred::GetVar(L"CMDECHO", echo);
    EXPECT_EQ(echo, 1);
  }
  // The last round leaves the display off, so it is turned on again before the test ends.
  services->enableMessageDisplay(true);
}

}  // namespace
