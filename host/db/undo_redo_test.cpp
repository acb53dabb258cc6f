// Redo: undo files each object's current state before putting its old one
// back, so that redo can take the group forward again; an undone append is
// kept out of the database until redo brings it back under the same id.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/entity.h"
#include "host/db/object_reactor.h"
#include "host/db/undo_controller.h"
#include "host/testing/no_open_objects.h"
#include "host/testing/sample_object.h"

namespace {

using Korv::Testing::SampleObject;
using Events = std::vector<std::string>;

// Writes down what the database reactors hear, with "(undo)" when the
// object was being put back and "(redo)" when the controller was redoing.
class Recorder : public KrDbDatabaseReactor {
 public:
  Events events;
  KrDbUndoController const* undo = nullptr;
  void objectAppended(KrDbDatabase const*, KrDbObject const*) override { events.push_back("appended"); }
  void objectUnAppended(KrDbDatabase const*, KrDbObject const* o) override { events.push_back("unappended" + Tag(o)); }
  void objectReAppended(KrDbDatabase const*, KrDbObject const* o) override {
    o->assertReadEnabled();  // readable while told
    events.push_back("reappended" + Tag(o));
  }
  void objectModified(KrDbDatabase const*, KrDbObject const* o) override { events.push_back("modified" + Tag(o)); }
  void objectErased(KrDbDatabase const*, KrDbObject const* o, bool erased) override {
    events.push_back((erased ? "erased" : "unerased") + Tag(o));
  }

 private:
  std::string Tag(KrDbObject const* o) const {
    std::string tag = o->isUndoing() ? "(undo)" : "";
    if (undo != nullptr && undo->isRedoing()) tag += "(redo)";
    return tag;
  }
};

// An object's own reactor: counts goodbyes, and whether the object was
// readable then.
class Farewell : public KrDbObjectReactor {
 public:
  int goodbyes = 0;
  void goodbye(KrDbObject const* object) override {
    object->assertReadEnabled();
    ++goodbyes;
  }
};

class RedoTest : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    SampleObject::Register();
    recorder.undo = &undo();
    db.addReactor(&recorder);
  }
  void TearDown() override {
    db.removeReactor(&recorder);
    LedgerTest::TearDown();
  }

  KrDbUndoController& undo() { return *db.undoController(); }

  // Appends `entity` to the model space in an undo group of its own; the
  // reactor, when given, is added to the entity.
  KrDbObjectId Append(KrDbEntity* entity, KrDbObjectReactor* reactor = nullptr) {
    undo().beginUndoGroup();
    KrDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
    KrDbObjectId id;
    EXPECT_EQ(space->appendKrDbEntity(id, entity), Korv::eOk);
    if (reactor != nullptr) entity->addReactor(reactor);
    entity->close();
    space->close();
    undo().endUndoGroup();
    return id;
  }

  std::vector<KrDbObjectId> ModelSpace() {
    KrDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForRead), Korv::eOk);
    std::vector<KrDbObjectId> ids;
    if (space == nullptr) return ids;
    KrDbBlockTableRecordIterator* iterator = nullptr;
    space->newIterator(iterator);
    for (; !iterator->done(); iterator->step()) {
      KrDbObjectId id;
      iterator->getEntityId(id);
      ids.push_back(id);
    }
    delete iterator;
    space->close();
    return ids;
  }

  KrDbObjectId PaperSpace() {
    KrDbBlockTable* table = nullptr;
    EXPECT_EQ(db.getBlockTable(table, KrDb::kForRead), Korv::eOk);
    KrDbObjectId id;
    table->getAt(KrDbDatabase::kPaperSpace, id);
    table->close();
    return id;
  }

  // Changes the object of `id` in an undo group of its own.
  template <typename Fn>
  void Change(KrDbObjectId id, Fn&& change, bool openErased = false) {
    undo().beginUndoGroup();
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForWrite, openErased), Korv::eOk);
    change(object);
    object->close();
    undo().endUndoGroup();
  }

  std::pair<std::int32_t, std::wstring> SampleState(KrDbObjectId id) {
    KrDbObject* object = nullptr;
    EXPECT_EQ(krdbOpenObject(object, id, KrDb::kForRead), Korv::eOk);
    if (object == nullptr) return {};
    auto const state = std::make_pair(SampleObject::cast(object)->value(), SampleObject::cast(object)->text());
    object->close();
    return state;
  }

  KrDbDatabase db;
  Recorder recorder;
};

TEST_F(RedoTest, AnUndoneAppendComesBackUnderItsIdAndCanBeUndoneAgain) {
  Farewell farewell;
  KrDbObjectId const before = Append(new KrDbEntity);
  KrDbObjectId const entity = Append(new KrDbEntity, &farewell);
  KrDbObjectId const reference = Append(new KrDbBlockReference(PaperSpace()));
  std::size_t const objects = db.objectCount();
  auto referencesOfPaperSpace = [&] {
    KrDbBlockTableRecord* paper = nullptr;
    EXPECT_EQ(krdbOpenObject(paper, PaperSpace(), KrDb::kForRead), Korv::eOk);
    KrDbObjectIdArray ids;
    paper->getBlockReferenceIds(ids);
    paper->close();
    return ids;
  };
  ASSERT_EQ(referencesOfPaperSpace(), (KrDbObjectIdArray{reference}));

  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  // Kept out: the ids answer as stale ones, nothing iterates or counts them.
  for (KrDbObjectId const id : {entity, reference}) {
    EXPECT_FALSE(id.isValid());
    EXPECT_TRUE(id.isErased());
    EXPECT_EQ(id.database(), nullptr);
    KrDbObject* object = nullptr;
    EXPECT_EQ(krdbOpenObject(object, id, KrDb::kForRead, true), Korv::eUnknownObjectId);
  }
  EXPECT_EQ(ModelSpace(), (std::vector<KrDbObjectId>{before}));
  EXPECT_TRUE(referencesOfPaperSpace().empty());
  EXPECT_EQ(db.objectCount(), objects - 2);
  EXPECT_EQ(undo().redoGroupCount(), 2u);
  EXPECT_EQ(farewell.goodbyes, 0) << "undo alone destroys nothing";

  recorder.events.clear();
  ASSERT_EQ(undo().redo(), Korv::eOk);  // the entity's group: the older one
  EXPECT_EQ(recorder.events, (Events{"modified(undo)(redo)", "reappended(undo)(redo)"}));
  EXPECT_FALSE(undo().isUndoing());
  EXPECT_TRUE(entity.isValid());
  EXPECT_FALSE(reference.isValid());
  EXPECT_EQ(ModelSpace(), (std::vector<KrDbObjectId>{before, entity}));
  ASSERT_EQ(undo().redo(), Korv::eOk);
  EXPECT_EQ(ModelSpace(), (std::vector<KrDbObjectId>{before, entity, reference}));
  EXPECT_EQ(referencesOfPaperSpace(), (KrDbObjectIdArray{reference})) << "the reference inserts its block again";
  EXPECT_EQ(db.objectCount(), objects);
  EXPECT_EQ(undo().redo(), Korv::eNothingToUndo);

  // Redo filed an undo group: the same append can be undone again, and its
  // reactor stays with the object all along.
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  EXPECT_EQ(ModelSpace(), (std::vector<KrDbObjectId>{before}));
  ASSERT_EQ(undo().redo(), Korv::eOk);
  EXPECT_EQ(ModelSpace(), (std::vector<KrDbObjectId>{before, entity}));
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, entity, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(object->removeReactor(&farewell), Korv::eOk);
  object->close();
}

TEST_F(RedoTest, RedoTakesErasuresAndModificationsForward) {
  KrDbObjectId const entity = Append(new KrDbEntity);
  KrDbObjectId sample;
  auto* const made = new SampleObject;
  made->setValue(1);
  made->setText(L"one");
  ASSERT_EQ(db.addKrDbObject(sample, made), Korv::eOk);
  made->close();

  Change(entity, [](KrDbObject* o) { ASSERT_EQ(o->erase(), Korv::eOk); });
  Change(sample, [](KrDbObject* o) {
    SampleObject::cast(o)->setValue(2);
    SampleObject::cast(o)->setText(L"two");
  });
  Change(sample, [](KrDbObject* o) { SampleObject::cast(o)->setValue(3); });

  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  EXPECT_FALSE(entity.isErased());
  EXPECT_EQ(SampleState(sample), std::make_pair(1, std::wstring(L"one")));

  recorder.events.clear();
  ASSERT_EQ(undo().redo(), Korv::eOk);
  EXPECT_TRUE(entity.isErased());
  EXPECT_EQ(recorder.events, (Events{"erased(undo)(redo)", "modified(undo)(redo)"}));
  ASSERT_EQ(undo().redo(), Korv::eOk);
  EXPECT_EQ(SampleState(sample), std::make_pair(2, std::wstring(L"two")));
  ASSERT_EQ(undo().redo(), Korv::eOk);
  EXPECT_EQ(SampleState(sample), std::make_pair(3, std::wstring(L"two")));

  // Undo after redo goes back one step at a time.
  ASSERT_EQ(undo().undo(), Korv::eOk);
  EXPECT_EQ(SampleState(sample), std::make_pair(2, std::wstring(L"two")));
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  EXPECT_FALSE(entity.isErased());

  // An object open when redo runs is skipped and named by the status; the
  // rest of the group goes forward.
  KrDbObject* held = nullptr;
  ASSERT_EQ(krdbOpenObject(held, entity, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(undo().redo(), Korv::eWasOpenForRead);
  held->close();
  EXPECT_FALSE(entity.isErased());
}

TEST_F(RedoTest, ANewChangeClearOrTheDatabasesEndDropRedoAndDestroyKeptObjects) {
  Farewell farewell;
  KrDbObjectId const kept = Append(new KrDbEntity, &farewell);
  KrDbObjectId const other = Append(new KrDbEntity);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().redo(), Korv::eOk);  // `kept` is back; `other` still kept out
  EXPECT_EQ(undo().redoGroupCount(), 1u);

  // Host bookkeeping with recording off leaves redo alone.
  undo().setUndoRecording(false);
  Change(kept, [](KrDbObject* o) { o->erase(); });
  undo().setUndoRecording(true);
  EXPECT_EQ(undo().redoGroupCount(), 1u);
  Change(kept, [](KrDbObject* o) { o->erase(false); }, true);
  EXPECT_EQ(undo().redoGroupCount(), 0u) << "a recorded change drops redo";
  EXPECT_EQ(undo().redo(), Korv::eNothingToUndo);
  EXPECT_FALSE(other.isValid()) << "never back: its id stays stale";

  // Undo the append again, then clear(): the kept object is destroyed and
  // its reactor hears goodbye.
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().undo(), Korv::eOk);
  EXPECT_FALSE(kept.isValid());
  EXPECT_EQ(farewell.goodbyes, 0);
  undo().clear();
  EXPECT_EQ(farewell.goodbyes, 1);
  EXPECT_EQ(undo().redoGroupCount(), 0u);

  // A database destroyed while it keeps objects for redo frees them (the
  // sanitizer's leak check watches this) and says goodbye.
  Farewell last;
  {
    KrDbDatabase scratch;
    KrDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(krdbOpenObject(space, scratch.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
    auto* const entity = new KrDbEntity;
    ASSERT_EQ(space->appendKrDbEntity(entity), Korv::eOk);
    entity->addReactor(&last);
    entity->close();
    space->close();
    ASSERT_EQ(scratch.undoController()->undo(), Korv::eOk);
    EXPECT_EQ(scratch.undoController()->redoGroupCount(), 1u);
  }
  EXPECT_EQ(last.goodbyes, 1);
}

TEST_F(RedoTest, AKeptObjectGoesBeforeItsClass) {
  Farewell farewell;
  undo().beginUndoGroup();
  KrDbObjectId id;
  auto* const sample = new SampleObject;
  ASSERT_EQ(db.addKrDbObject(id, sample), Korv::eOk);
  sample->addReactor(&farewell);
  sample->close();
  undo().endUndoGroup();
  ASSERT_EQ(undo().undo(), Korv::eOk);
  ASSERT_EQ(undo().redoGroupCount(), 1u);

  // The class's code may be unloaded after this: the object it keeps for
  // redo must not outlive it.
  SampleObject::Unregister();
  EXPECT_EQ(undo().redoGroupCount(), 0u);
  EXPECT_EQ(farewell.goodbyes, 1);
  SampleObject::Register();
}

}  // namespace
