// Persistent reactors: objects of the same database that an object tells of
// its changes by opening them for notify. They are told after the transient
// reactors and before the database's, they are part of the object's state
// (undo and cancel put the list back), and a reactor that cannot be opened
// for notify (erased, stale, the object itself) is passed over.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/object.h"
#include "host/db/object_reactor.h"
#include "host/db/undo_controller.h"
#include "host/rx/rx_class.h"
#include "host/testing/no_open_objects.h"
#include "host/testing/sample_object.h"

namespace {

using Korv::Testing::NothingOpen;
using Korv::Testing::SampleObject;
using Events = std::vector<std::string>;

// Where every reactor of a test writes what it hears: "<who>:<what>".
Events* gEvents = nullptr;

void Note(std::string const& who, const char* what) {
  if (gEvents != nullptr) gEvents->push_back(who + ":" + what);
}

// A persistent reactor of a module's own kind: a database object that notes
// each notification under its name, and how it was open while told.
class ReactorObject : public KrDbObject {
 public:
  static constexpr const wchar_t* kClassName = L"KorvTestReactorObject";
  static KrRxClass* desc() { return krrxFindKrRxClass(kClassName); }
  static void Register() {
    if (desc() == nullptr) {
      newKrRxClass(kClassName, L"KrDbObject", 33, 1, 0, []() -> KrRxObject* { return new ReactorObject; },
                   L"KORVTESTREACTOR", L"KORV_TESTS");
    }
  }
  KrRxClass* isA() const override { return desc(); }

  std::string name;

  void cancelled(KrDbObject const* object) override { Told(object, "cancelled"); }
  void openedForModify(KrDbObject const* object) override { Told(object, "openedForModify"); }
  void modified(KrDbObject const* object) override { Told(object, "modified"); }
  void erased(KrDbObject const* object, bool erasing) override { Told(object, erasing ? "erased" : "unerased"); }
  void goodbye(KrDbObject const* object) override { Told(object, "goodbye"); }

 private:
  void Told(KrDbObject const* object, const char* what) {
    // Told only while open for notify; the object told about is readable.
    Note(isNotifyEnabled() ? name : name + "(not open for notify)", what);
    object->assertReadEnabled();
  }
};

class TransientReactor : public KrDbObjectReactor {
 public:
  void cancelled(KrDbObject const*) override { Note("transient", "cancelled"); }
  void openedForModify(KrDbObject const*) override { Note("transient", "openedForModify"); }
  void modified(KrDbObject const*) override { Note("transient", "modified"); }
  void erased(KrDbObject const*, bool erasing) override { Note("transient", erasing ? "erased" : "unerased"); }
  void goodbye(KrDbObject const*) override { Note("transient", "goodbye"); }
};

class DatabaseReactor : public KrDbDatabaseReactor {
 public:
  void objectOpenedForModify(KrDbDatabase const*, KrDbObject const*) override { Note("database", "openedForModify"); }
  void objectModified(KrDbDatabase const*, KrDbObject const*) override { Note("database", "modified"); }
  void objectErased(KrDbDatabase const*, KrDbObject const*, bool erasing) override {
    Note("database", erasing ? "erased" : "unerased");
  }
};

// What one round tells, in order: `who` each hear `what`.
Events Round(std::vector<std::string> const& who, const char* what) {
  Events round;
  for (std::string const& name : who) round.push_back(name + ":" + what);
  return round;
}

Events Concat(std::initializer_list<Events> parts) {
  Events all;
  for (Events const& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a change closed with close() tells: `who` hear openedForModify, then
// modified.
Events Changed(std::vector<std::string> const& who) {
  return Concat({Round(who, "openedForModify"), Round(who, "modified")});
}

// A database with a watched sample object and two reactor objects "a" and
// "b", all closed; the database reactor is added, the events cleared.
class PersistentReactorTest : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    SampleObject::Register();
    ReactorObject::Register();
    gEvents = &events;
    db = std::make_unique<KrDbDatabase>();
    db->addReactor(&databaseReactor);
    watched = Add(new SampleObject);
    a = AddReactor("a");
    b = AddReactor("b");
    events.clear();
  }
  void TearDown() override {
    if (db != nullptr) db->removeReactor(&databaseReactor);
    db.reset();
    gEvents = nullptr;
    LedgerTest::TearDown();
  }

  KrDbObjectId Add(KrDbObject* object) {
    KrDbObjectId id;
    EXPECT_EQ(db->addKrDbObject(id, object), Korv::eOk);
    object->close();
    return id;
  }
  KrDbObjectId AddReactor(std::string name) {
    auto* const reactor = new ReactorObject;
    reactor->name = std::move(name);
    return Add(reactor);
  }

  // Opens `id` for write, does `change` and closes it (or cancels).
  template <typename Fn>
  void Write(KrDbObjectId id, Fn&& change, bool cancel = false, bool openErased = false) {
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForWrite, openErased), Korv::eOk);
    change(object);
    EXPECT_EQ(cancel ? object->cancel() : object->close(), Korv::eOk);
  }
  void Touch() {
    Write(watched, [](KrDbObject* o) { SampleObject::cast(o)->setValue(SampleObject::cast(o)->value() + 1); });
  }
  void Watch(std::initializer_list<KrDbObjectId> reactors) {
    Write(watched, [&](KrDbObject* o) {
      for (KrDbObjectId const id : reactors) EXPECT_EQ(o->addPersistentReactor(id), Korv::eOk);
    });
  }
  KrDbObjectIdArray List() {
    KrDbObject* object = nullptr;
    EXPECT_EQ(krdbOpenObject(object, watched, KrDb::kForRead), Korv::eOk);
    if (object == nullptr) return {};
    KrDbObjectIdArray const list = object->persistentReactors();
    object->close();
    return list;
  }

  Events events;
  DatabaseReactor databaseReactor;
  TransientReactor transient;
  std::unique_ptr<KrDbDatabase> db;
  KrDbObjectId watched;
  KrDbObjectId a;
  KrDbObjectId b;
};

TEST_F(PersistentReactorTest, TransientThenPersistentInOrderAddedThenDatabase) {
  Write(watched, [&](KrDbObject* o) { EXPECT_EQ(o->addReactor(&transient), Korv::eOk); });
  Watch({b, a});
  events.clear();
  std::vector<std::string> const all{"transient", "b", "a", "database"};
  std::vector<std::string> const objects{"transient", "b", "a"};

  Touch();
  EXPECT_EQ(events, Changed(all));
  EXPECT_TRUE(NothingOpen()) << "each reactor is closed after it is told";

  events.clear();
  Write(watched, [](KrDbObject* o) { EXPECT_EQ(o->erase(), Korv::eOk); });
  Write(watched, [](KrDbObject* o) { EXPECT_EQ(o->erase(false), Korv::eOk); }, false, true);
  EXPECT_EQ(events, Concat({Round(all, "openedForModify"), Round(all, "erased"), Round(all, "modified"),
                            Round(all, "openedForModify"), Round(all, "unerased"), Round(all, "modified")}));

  events.clear();
  Write(watched, [](KrDbObject* o) { SampleObject::cast(o)->setValue(99); }, true);
  EXPECT_EQ(events, Concat({Round(all, "openedForModify"), Round(objects, "cancelled")}))
      << "the database hears no cancel";

  // Each notify open was closed: the reactors open for write as before.
  for (KrDbObjectId const id : {a, b}) {
    KrDbObject* reactor = nullptr;
    ASSERT_EQ(krdbOpenObject(reactor, id, KrDb::kForWrite), Korv::eOk);
    EXPECT_FALSE(reactor->isNotifyEnabled());
    reactor->close();
  }
  Write(watched, [&](KrDbObject* o) { EXPECT_EQ(o->removeReactor(&transient), Korv::eOk); });
}

TEST_F(PersistentReactorTest, AReactorTheCallerHoldsOpenKeepsItsOpenWhileTold) {
  Watch({a, b});
  // The caller holds `a` open for write and `b` for read while it changes
  // the watched object: telling them must end only the notify opens.
  KrDbObject* heldForWrite = nullptr;
  KrDbObject* heldForRead = nullptr;
  ASSERT_EQ(krdbOpenObject(heldForWrite, a, KrDb::kForWrite), Korv::eOk);
  ASSERT_EQ(krdbOpenObject(heldForRead, b, KrDb::kForRead), Korv::eOk);
  events.clear();
  Touch();
  EXPECT_EQ(events, Changed({"a", "b", "database"}));
  EXPECT_TRUE(heldForWrite->isWriteEnabled());
  EXPECT_FALSE(heldForWrite->isNotifyEnabled());
  EXPECT_EQ(heldForRead->readerCount(), 1);
  EXPECT_FALSE(heldForRead->isNotifyEnabled());
  EXPECT_TRUE(NothingOpen(2));
  // Still the caller's write open: a change in it works and is told at close.
  ASSERT_NO_THROW(heldForWrite->assertWriteEnabled());
  EXPECT_EQ(heldForWrite->close(), Korv::eOk);
  EXPECT_FALSE(heldForWrite->isOpen());
  EXPECT_EQ(heldForRead->close(), Korv::eOk);
  EXPECT_FALSE(heldForRead->isOpen());
}

TEST_F(PersistentReactorTest, RemovedErasedStaleAndSelfReactorsAreNotTold) {
  KrDbObjectId stale;
  {
    KrDbDatabase other;
    KrDbObject* gone = new ReactorObject;
    ASSERT_EQ(other.addKrDbObject(stale, gone), Korv::eOk);
    gone->close();
  }
  Watch({a, b, stale, watched});
  EXPECT_EQ(List(), (KrDbObjectIdArray{a, b, stale, watched}));
  events.clear();
  Touch();
  EXPECT_EQ(events, Changed({"a", "b", "database"}));

  Write(watched, [&](KrDbObject* o) { EXPECT_EQ(o->removePersistentReactor(a), Korv::eOk); });
  Write(b, [](KrDbObject* o) { EXPECT_EQ(o->erase(), Korv::eOk); });
  events.clear();
  Touch();
  EXPECT_EQ(events, Changed({"database"}));

  // Un-erased, `b` hears again: it stayed on the list.
  Write(b, [](KrDbObject* o) { EXPECT_EQ(o->erase(false), Korv::eOk); }, false, true);
  events.clear();
  Touch();
  EXPECT_EQ(events, Changed({"b", "database"}));
  EXPECT_EQ(List(), (KrDbObjectIdArray{b, stale, watched}));
}

TEST_F(PersistentReactorTest, TheListNeedsAWriteOpenAndHoldsEachIdOnce) {
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, watched, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(object->addPersistentReactor(a), Korv::eNotOpenForWrite);
  EXPECT_EQ(object->removePersistentReactor(a), Korv::eNotOpenForWrite);
  object->close();
  Write(watched, [&](KrDbObject* o) {
    EXPECT_EQ(o->addPersistentReactor(KrDbObjectId()), Korv::eNullObjectId);
    EXPECT_EQ(o->removePersistentReactor(a), Korv::eKeyNotFound);
    EXPECT_FALSE(o->isModified()) << "a refused call changes nothing";
    EXPECT_EQ(o->addPersistentReactor(a), Korv::eOk);
    EXPECT_EQ(o->addPersistentReactor(a), Korv::eOk);
    EXPECT_TRUE(o->isModified());
  });
  EXPECT_EQ(List(), (KrDbObjectIdArray{a}));
}

TEST_F(PersistentReactorTest, UndoRedoAndCancelPutTheListBack) {
  KrDbUndoController& undo = *db->undoController();
  Watch({a});
  undo.beginUndoGroup();
  Watch({b});
  undo.endUndoGroup();
  undo.beginUndoGroup();
  Write(watched, [&](KrDbObject* o) { EXPECT_EQ(o->removePersistentReactor(a), Korv::eOk); });
  undo.endUndoGroup();
  EXPECT_EQ(List(), (KrDbObjectIdArray{b}));

  ASSERT_EQ(undo.undo(), Korv::eOk);
  EXPECT_EQ(List(), (KrDbObjectIdArray{a, b}));
  ASSERT_EQ(undo.undo(), Korv::eOk);
  EXPECT_EQ(List(), (KrDbObjectIdArray{a}));
  events.clear();
  Touch();
  EXPECT_EQ(events, Changed({"a", "database"}))
      << "what undo took off the list is not told";

  // The change above dropped redo; take the add forward again by hand, then
  // undo and redo it.
  undo.beginUndoGroup();
  Watch({b});
  undo.endUndoGroup();
  ASSERT_EQ(undo.undo(), Korv::eOk);
  ASSERT_EQ(undo.redo(), Korv::eOk);
  EXPECT_EQ(List(), (KrDbObjectIdArray{a, b}));

  // Cancel puts back the list as the write open found it.
  Write(
      watched,
      [&](KrDbObject* o) {
        EXPECT_EQ(o->removePersistentReactor(a), Korv::eOk);
        EXPECT_EQ(o->addPersistentReactor(watched), Korv::eOk);
      },
      true);
  EXPECT_EQ(List(), (KrDbObjectIdArray{a, b}));
}

TEST_F(PersistentReactorTest, ReactorsHearGoodbyeWhenTheDatabaseGoes) {
  Write(watched, [&](KrDbObject* o) { EXPECT_EQ(o->addReactor(&transient), Korv::eOk); });
  Watch({a, b});
  events.clear();
  db->removeReactor(&databaseReactor);
  db.reset();
  EXPECT_EQ(events, (Events{"transient:goodbye", "a:goodbye", "b:goodbye"}));
}

}  // namespace

namespace {

// A reactor whose notification fails.
class ThrowingReactor : public KrDbObjectReactor {
 public:
  void openedForModify(KrDbObject const*) override { throw std::runtime_error("reactor failed"); }
};

TEST_F(PersistentReactorTest, AReactorThatThrowsLeavesNothingOpenForNotify) {
  Watch({a});
  ThrowingReactor throwing;
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, watched, KrDb::kForWrite), Korv::eOk);
  ASSERT_EQ(object->addReactor(&throwing), Korv::eOk);
  ASSERT_EQ(object->close(), Korv::eOk);

  ASSERT_EQ(krdbOpenObject(object, watched, KrDb::kForWrite), Korv::eOk);
  EXPECT_THROW(SampleObject::cast(object)->setValue(7), std::runtime_error);
  EXPECT_FALSE(object->isNotifyEnabled());
  ASSERT_EQ(object->removeReactor(&throwing), Korv::eOk);
  EXPECT_EQ(object->close(), Korv::eOk);
  // Neither the object nor its persistent reactor is stuck open for notify.
  Touch();
  Write(a, [](KrDbObject*) {});
}

}  // namespace
