/*
 * Checks undo and transaction rollback on a live database, both by the state objects end up in and
 * by the order in which reactors are told. The fixture owns one database with a recorder attached,
 * and its helpers append or read objects and close them again before returning. Tests make
 * changes, usually inside an undo group, clear the recorded events, then undo or abort and
 * compare. Clearing just before the step under test keeps setup notices out of the expected lists.
 */
#include "host/db/undo_controller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/entity.h"
#include "host/db/object_reactor.h"
#include "host/db/transaction_manager.h"
#include "host/testing/no_open_objects.h"
#include "host/testing/sample_object.h"

namespace {

using Korv::Testing::SampleObject;

// Writes down what it is told, one word each, with "(undo)" when the object
// was being undone.
class Recorder : public KrDbDatabaseReactor {
 public:
  std::vector<std::string> events;
  void objectAppended(KrDbDatabase const*, KrDbObject const*) override { events.push_back("appended"); }
  // TakeOut sets the object's undoing flag before this call, yet the word carries no tag, so
  // expected lists hold plain "unappended".
  void objectUnAppended(KrDbDatabase const*, KrDbObject const*) override { events.push_back("unappended"); }
  void objectOpenedForModify(KrDbDatabase const*, KrDbObject const*) override { events.push_back("db-opened"); }
  void objectModified(KrDbDatabase const*, KrDbObject const* o) override {
    events.push_back(o->isUndoing() ? "db-modified(undo)" : "db-modified");
  }
  void objectErased(KrDbDatabase const*, KrDbObject const* o, bool erased) override {
    events.push_back(std::string(erased ? "db-erased" : "db-unerased") + (o->isUndoing() ? "(undo)" : ""));
  }
};

// Writes an object's own notices into a list owned elsewhere. The pointer starts null and each
// callback dereferences it, so it must be set before the reactor is attached.
class ObjectRecorder : public KrDbObjectReactor {
 public:
  std::vector<std::string>* events = nullptr;
  void cancelled(KrDbObject const*) override { events->push_back("cancelled"); }
  void openedForModify(KrDbObject const*) override { events->push_back("opened"); }
  void modified(KrDbObject const*) override { events->push_back("modified"); }
  void erased(KrDbObject const*, bool erasing) override { events->push_back(erasing ? "erased" : "unerased"); }
};

class UndoTest : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    SampleObject::Register();
    db.addReactor(&recorder);
  }
  void TearDown() override {
    // The recorder is declared after the database and so is destroyed before it; left attached, it
    // would be a dangling reactor while the database is torn down.
    db.removeReactor(&recorder);
    LedgerTest::TearDown();
  }

  // Runs in whatever undo group or transaction is open at the time; with no undo group open, its
  // recorded changes form closed groups of their own.
  KrDbObjectId AppendEntity() {
    KrDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
    KrDbObjectId id;
    auto* const entity = new KrDbEntity;
    EXPECT_EQ(space->appendKrDbEntity(id, entity), Korv::eOk);
    // Both objects must be closed before an undo: Play skips an object that is still open and
    // returns its open status instead of putting it back.
    entity->close();
    space->close();
    return id;
  }

  KrDbObjectId AddSample(std::int32_t value) {
    auto* const sample = new SampleObject;
    sample->setValue(value);
    KrDbObjectId id;
    EXPECT_EQ(db.addKrDbObject(id, sample), Korv::eOk);
    sample->close();
    return id;
  }

  // The id must name a SampleObject that can be opened for read, because the cast result is used
  // unchecked.
  std::int32_t ValueOf(KrDbObjectId id) {
    KrDbObject* object = nullptr;
    EXPECT_EQ(krdbOpenObject(object, id, KrDb::kForRead), Korv::eOk);
    std::int32_t const value = SampleObject::cast(object)->value();
    object->close();
    return value;
  }

  KrDbDatabase db;
  Recorder recorder;
};

TEST_F(UndoTest, UndoTakesAnAppendBack) {
  KrDbUndoController& undo = *db.undoController();
  undo.beginUndoGroup();
  KrDbObjectId const entity = AppendEntity();
  ASSERT_EQ(undo.endUndoGroup(), Korv::eOk);
  recorder.events.clear();

  ASSERT_EQ(undo.undo(), Korv::eOk);
  EXPECT_FALSE(entity.isValid());
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForRead), Korv::eOk);
  EXPECT_TRUE(space->entityIds().empty());
  space->close();
  // Steps play newest first, so the entity is taken out before the recorded state of its owner
  // goes back. The tagged modification therefore follows the unappend.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"unappended", "db-modified(undo)"}));
  EXPECT_EQ(undo.undo(), Korv::eNothingToUndo);
}

// The undo record is made on first ask; a change made before anyone asked
// for it is recorded all the same, and takes no open transaction with it.
TEST_F(UndoTest, AChangeMadeBeforeTheRecordIsAskedForIsUndone) {
  KrDbDatabase fresh;
  auto* const sample = new SampleObject;
  KrDbObjectId id;
  ASSERT_EQ(fresh.addKrDbObject(id, sample), Korv::eOk);
  sample->close();
  ASSERT_EQ(fresh.transactionManager()->numActiveTransactions(), 0);
  KrDbUndoController& undo = *fresh.undoController();
  // With no group open, Record wraps the append in a group that is already closed, so it counts
  // without any begin or end.
  EXPECT_EQ(undo.undoGroupCount(), 1u);
  ASSERT_EQ(undo.undo(), Korv::eOk);
  EXPECT_FALSE(id.isValid());
}

TEST_F(UndoTest, UndoUnErasesAndTellsTheReactorsItIsUndoing) {
  KrDbObjectId const entity = AppendEntity();
  // Opened after the append, so the undo below takes back the erasure alone and the entity stays
  // in the database.
  db.undoController()->beginUndoGroup();
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, entity, KrDb::kForWrite), Korv::eOk);
  ASSERT_EQ(object->erase(), Korv::eOk);
  EXPECT_EQ(object->erase(), Korv::eWasErased);
  object->close();
  db.undoController()->endUndoGroup();
  EXPECT_TRUE(entity.isErased());
  recorder.events.clear();

  ASSERT_EQ(db.undoController()->undo(), Korv::eOk);
  EXPECT_FALSE(entity.isErased());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"db-unerased(undo)", "db-modified(undo)"}));
}

TEST_F(UndoTest, UndoReplaysTheStateOfAnObjectOfARunTimeClass) {
  KrDbObjectId const id = AddSample(1);
  db.undoController()->beginUndoGroup();
  for (std::int32_t value : {2, 3}) {  // two opens in one group: the first state counts
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, id, SampleObject::desc(), KrDb::kForWrite), Korv::eOk);
    SampleObject::cast(object)->setValue(value);
    object->close();
  }
  db.undoController()->endUndoGroup();
  EXPECT_EQ(ValueOf(id), 3);
  ASSERT_EQ(db.undoController()->undo(), Korv::eOk);
  // The first open files the state with value 1. On the second, the id is already in the group's
  // recorded set, so the state with value 2 is not filed and undo goes from 3 straight to 1.
  EXPECT_EQ(ValueOf(id), 1);

  // With recording off nothing is recorded.
  std::size_t const groups = db.undoController()->undoGroupCount();
  db.undoController()->setUndoRecording(false);
  db.undoController()->beginUndoGroup();
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForWrite), Korv::eOk);
  SampleObject::cast(object)->setValue(9);
  object->close();
  db.undoController()->endUndoGroup();
  // The begin did add a group, but nothing was recorded into it, and the outermost end removes an
  // empty group, leaving the count as it was.
  EXPECT_EQ(db.undoController()->undoGroupCount(), groups);
  EXPECT_EQ(ValueOf(id), 9);
}

TEST_F(UndoTest, ReactorsHearAChangeInOrder) {
  KrDbObjectId const entity = AppendEntity();
  ObjectRecorder reactor;
  // Sharing one list with the database recorder is what makes the relative order of the two kinds
  // of reactor visible.
  reactor.events = &recorder.events;
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, entity, KrDb::kForWrite), Korv::eOk);
  ASSERT_EQ(object->addReactor(&reactor), Korv::eOk);
  recorder.events.clear();
  object->erase();
  object->close();
  // At each stage the object's own reactor hears first, then the database's. The modified pair
  // comes last, with the close.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"opened", "db-opened", "erased", "db-erased", "modified",
                                                       "db-modified"}));

  recorder.events.clear();
  // The last argument lets an erased object be opened; the entity is still erased from the step
  // above.
  ASSERT_EQ(krdbOpenObject(object, entity, KrDb::kForWrite, true), Korv::eOk);
  object->erase(false);
  ASSERT_EQ(object->cancel(), Korv::eOk);
  EXPECT_TRUE(entity.isErased()) << "cancel put the erasure back";
  // Cancelling puts the erasure back without a second erased notice, and no modified pair is sent.
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"opened", "db-opened", "unerased", "db-unerased", "cancelled"}));
  ASSERT_EQ(krdbOpenObject(object, entity, KrDb::kForRead, true), Korv::eOk);
  // The reactor is local to this test while the database outlives it, so it has to be detached
  // here.
  EXPECT_EQ(object->removeReactor(&reactor), Korv::eOk);
  EXPECT_EQ(object->removeReactor(&reactor), Korv::eKeyNotFound);
  object->close();
}

TEST_F(UndoTest, AbortingATransactionPutsEverythingBack) {
  KrDbObjectId const sample = AddSample(1);
  KrDbObjectId const doomed = AppendEntity();
  KrDbTransactionManager& tm = *db.transactionManager();
  tm.startTransaction();
  KrDbObject* object = nullptr;
  ASSERT_EQ(tm.getObject(object, sample, KrDb::kForRead), Korv::eOk);
  KrDbObject* again = nullptr;
  ASSERT_EQ(tm.getObject(again, sample, KrDb::kForWrite), Korv::eOk) << "upgraded in place";
  EXPECT_EQ(again, object);
  // The upgrade returned the same pointer, so writing through the first one is valid.
  SampleObject::cast(object)->setValue(5);

  tm.startTransaction();  // nested: its changes go to the outer one when it ends
  KrDbObject* entity = nullptr;
  ASSERT_EQ(tm.getObject(entity, doomed, KrDb::kForWrite), Korv::eOk);
  entity->erase();
  // The helper opens the model space directly, not through the transaction, but Record files
  // changes with the top transaction however the object was opened.
  KrDbObjectId const added = AppendEntity();
  ASSERT_EQ(tm.endTransaction(), Korv::eOk);
  EXPECT_EQ(tm.numActiveTransactions(), 1);
  EXPECT_TRUE(Korv::Testing::NothingOpen(0) == false) << "the outer transaction holds its objects";

  // Takes back the outer change (5 to 1) together with the erasure and append made in the nested
  // transaction, although that one ended successfully.
  ASSERT_EQ(tm.abortTransaction(), Korv::eOk);
  EXPECT_EQ(tm.topTransaction(), nullptr);
  EXPECT_EQ(ValueOf(sample), 1);
  EXPECT_FALSE(doomed.isErased());
  EXPECT_FALSE(added.isValid());
  EXPECT_EQ(tm.abortTransaction(), Korv::eNoActiveTransactions);

  // Ending keeps the change and closes what the transaction held.
  tm.startTransaction();
  ASSERT_EQ(tm.getObject(object, sample, KrDb::kForWrite), Korv::eOk);
  SampleObject::cast(object)->setValue(7);
  ASSERT_EQ(tm.endTransaction(), Korv::eOk);
  // ValueOf does its own open for read, so this also depends on the ended transaction having
  // released its write open.
  EXPECT_EQ(ValueOf(sample), 7);
}

}  // namespace
