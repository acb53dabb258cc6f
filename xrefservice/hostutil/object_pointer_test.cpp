/*
 * Exercises the ways ObjectPointer reaches a database object: a direct open first, then the
 * current document's transaction when the direct open is refused. Each test starts from a new
 * document whose database holds a dictionary and a plain object, both closed. Most tests first set
 * up a conflicting open, with krdbOpenObject or a transaction's getObject, and then construct the
 * opener against it. Inner blocks end the opener's life early, so the checks after them see what
 * its destructor left behind.
 */
#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/object.h"
#include "host/db/transaction_manager.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/testing/host_session.h"

namespace {

using ZdxUtil::ObjectPointer;

class ObjectPointerTest : public KrxTesting::HostTest {
 protected:
  void SetUp() override {
    KrxTesting::HostTest::SetUp();
    ASSERT_EQ(krDocManagerPtr()->newDocument(document_), Korv::eOk);
    dictionary_ = Add(new KrDbDictionary);
    // Not a dictionary, so opening it as one gives the class mismatch case.
    plain_ = Add(new KrDbObject);
  }

  KrDbObjectId Add(KrDbObject* object) {
    KrDbObjectId id;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an id.
    EXPECT_EQ(document_->database()->addKrDbObject(id, object), Korv::eOk);
    // A newly added object stays open for write; without this close the direct opens in the tests
    // would be refused.
    object->close();
    return id;
  }
  KrDbTransactionManager& Transactions() { return *document_->transactionManager(); }

  KrApDocument* document_ = nullptr;
  KrDbObjectId dictionary_;
  KrDbObjectId plain_;
};

TEST_F(ObjectPointerTest, OpensDirectlyAndClosesOnScopeExit) {
  {
    ObjectPointer<KrDbDictionary> const opened(dictionary_, KrDb::kForWrite);
    ASSERT_TRUE(opened.hasObject());
    EXPECT_EQ(opened.openStatus(), Korv::eOk);
    EXPECT_FALSE(opened.isViaTransaction());
    EXPECT_TRUE(opened->isWriteEnabled());
    EXPECT_EQ(Transactions().numActiveTransactions(), 0);
  }
  KrDbObject* again = nullptr;
  // A write open succeeds only when nobody else has the object open, so this shows that the
  // opener's destructor closed it.
  ASSERT_EQ(krdbOpenObject(again, dictionary_, KrDb::kForWrite), Korv::eOk);
  again->close();
}

// A command holds the object open for write through the document's
// transaction: the direct open is refused and the opener reaches the same
// object through that transaction, which stays the command's.
TEST_F(ObjectPointerTest, ReachesAnObjectHeldByTheCommandsTransaction) {
  KrDbTransaction* const command = Transactions().startTransaction();
  KrDbObject* held = nullptr;
  ASSERT_EQ(command->getObject(held, dictionary_, KrDb::kForWrite), Korv::eOk);
  {
    ObjectPointer<KrDbDictionary> const opened(dictionary_, KrDb::kForRead);
    // The status keeps the direct open's refusal even though the object was then reached, so
    // success must be read from hasObject() or isViaTransaction().
    EXPECT_EQ(opened.openStatus(), Korv::eWasOpenForWrite);
    ASSERT_TRUE(opened.isViaTransaction());
    EXPECT_EQ(opened.object(), held);
    EXPECT_FALSE(opened.startedTransaction());
  }
  // Still 1: the opener's destructor must not end a transaction it did not start, nor close the
  // command's object.
  EXPECT_EQ(Transactions().numActiveTransactions(), 1);
  EXPECT_TRUE(held->isWriteEnabled());
  ASSERT_EQ(Transactions().endTransaction(), Korv::eOk);
}

// Held for read by the command, asked for write: the transaction upgrades
// its own open.
TEST_F(ObjectPointerTest, AWriteOpenUpgradesThroughTheTransaction) {
  KrDbTransaction* const command = Transactions().startTransaction();
  KrDbObject* held = nullptr;
  ASSERT_EQ(command->getObject(held, dictionary_, KrDb::kForRead), Korv::eOk);
  KrDbObject* other = nullptr;
  ASSERT_EQ(krdbOpenObject(other, dictionary_, KrDb::kForRead), Korv::eOk);  // a second reader
  {
    ObjectPointer<KrDbDictionary> const refused(dictionary_, KrDb::kForWrite);
    // The status is that of the direct open; the transaction's failed upgrade shows only in the
    // absence of an object.
    EXPECT_EQ(refused.openStatus(), Korv::eWasOpenForRead);
    EXPECT_FALSE(refused.hasObject()) << "the upgrade is refused while another reader has it";
  }
  // With this reader gone the transaction's own read open is the only one left, so the same
  // request now succeeds.
  other->close();
  {
    ObjectPointer<KrDbDictionary> const opened(dictionary_, KrDb::kForWrite);
    ASSERT_TRUE(opened.isViaTransaction());
    EXPECT_TRUE(opened->isWriteEnabled());
  }
  ASSERT_EQ(Transactions().endTransaction(), Korv::eOk);
}

TEST_F(ObjectPointerTest, AnObjectOfAnotherClassThroughTheTransactionCountsAsNone) {
  KrDbTransaction* const command = Transactions().startTransaction();
  KrDbObject* held = nullptr;
  ASSERT_EQ(command->getObject(held, plain_, KrDb::kForWrite), Korv::eOk);
  {
    ObjectPointer<KrDbDictionary> const opened(plain_, KrDb::kForRead);
    // The object is held for write, yet the mismatch is reported rather than eWasOpenForWrite.
    EXPECT_EQ(opened.openStatus(), Korv::eNotThatKindOfClass);
    EXPECT_FALSE(opened.hasObject());
  }
  ASSERT_EQ(Transactions().endTransaction(), Korv::eOk);
}

// Without a transaction the opener starts one for the attempt and ends it
// at once when it gives nothing, leaving the document as it was.
TEST_F(ObjectPointerTest, ATransactionItStartedForNothingIsEndedAtOnce) {
  KrDbObject* elsewhere = nullptr;
  // Opened outside any transaction, so a transaction cannot get at it either and the fallback
  // fails too.
  ASSERT_EQ(krdbOpenObject(elsewhere, dictionary_, KrDb::kForWrite), Korv::eOk);
  {
    ObjectPointer<KrDbDictionary> const opened(dictionary_, KrDb::kForRead);
    EXPECT_EQ(opened.openStatus(), Korv::eWasOpenForWrite);
    EXPECT_FALSE(opened.hasObject());
    EXPECT_FALSE(opened.startedTransaction());
    EXPECT_EQ(Transactions().numActiveTransactions(), 0);
  }
  elsewhere->close();
  ObjectPointer<KrDbDictionary> const none(KrDbObjectId(), KrDb::kForRead);
  EXPECT_EQ(none.openStatus(), Korv::eNullObjectId);
  EXPECT_EQ(Transactions().numActiveTransactions(), 0);
}

TEST_F(ObjectPointerTest, WithoutACurrentDocumentOnlyTheDirectOpenIsTried) {
  KrDbDatabase detached;
  KrDbObjectId id;
  auto* const object = new KrDbDictionary;
  ASSERT_EQ(detached.addKrDbObject(id, object), Korv::eOk);  // stays open for write
  // No document means no transaction manager to fall back on; the id stays valid because its
  // database belongs to the test.
  ASSERT_EQ(krDocManagerPtr()->closeDocument(document_), Korv::eOk);
  {
    ObjectPointer<KrDbDictionary> const opened(id, KrDb::kForRead);
    EXPECT_EQ(opened.openStatus(), Korv::eWasOpenForWrite);
    EXPECT_FALSE(opened.hasObject());
  }
  // Must come before `detached` is destroyed at the end of the test.
  object->close();
}

}  // namespace
