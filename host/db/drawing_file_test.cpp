/*
 * Drawings are built through the database's own operations or written by hand as JSON, read into a
 * second database, and compared as the text FormatDrawing() gives and through the opened objects.
 * One group of tests reads a drawing as a reference and follows which objects stay deferred in
 * ObjectTable, and what makes them. A table of faulty documents checks that a refused read names
 * the place and leaves the database unchanged, and the last tests cover missing files, failed
 * saves and permissions. The object counts compare the process-wide ObjectTable before and after,
 * so databases must be made and destroyed in the order shown.
 */
#include "host/db/drawing_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/layer_table.h"
#include "host/db/object_table.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/testing/sample_entity.h"
#include "host/testing/sample_object.h"
#include "host/util/strings.h"

namespace {

using Korv::Platform::Testing::ScratchFolder;
using Korv::Testing::SampleEntity;
using Korv::Testing::SampleObject;

// Holds one object open for a scope and closes it at the end, so that early returns from a failed
// ASSERT leave nothing open. Several in one scope close in the reverse order of their opening.
template <typename T>
struct Opened {
  T* object = nullptr;
  // `erased` has to be true to open an object that has been erased. A failed open fails the test
  // without stopping it, and `object` must not be used then.
  Opened(KrDbObjectId id, KrDb::OpenMode mode = KrDb::kForRead, bool erased = false) {
    EXPECT_EQ(krdbOpenObject(object, id, mode, erased), Korv::eOk);
  }
  ~Opened() {
    // A failed open leaves nothing to close, hence the test for null.
    if (object != nullptr) object->close();
  }
  T* operator->() const { return object; }
};

// Builds, by the database's own operations, a drawing with every kind of
// object the file holds.
void BuildSample(KrDbDatabase& db) {
  KrDbObjectId walls;
  {
    // The scope closes the layer table before the block table is opened for writing. An ASSERT
    // here returns from BuildSample() only; the calling test goes on with what was built so far.
    Opened<KrDbLayerTable> layers(db.layerTableId(), KrDb::kForWrite);
    auto* const layer = new KrDbLayerTableRecord;
    layer->setName(L"Wälls");
    layer->setIsLocked(true);
    ASSERT_EQ(layers->add(walls, layer), Korv::eOk);
    // Once added, the record belongs to the drawing: it is closed here, not deleted, and reached
    // later through the id in `walls`.
    layer->close();
  }
  KrDbObjectId door;
  KrDbObjectId site;
  {
    Opened<KrDbBlockTable> blocks(db.blockTableId(), KrDb::kForWrite);
    // Each pair holds a name and the address of the variable for its id, so that one loop fills
    // both `door` and `site`.
    for (auto [name, id] : {std::pair{L"Door", &door}, std::pair{L"Site", &site}}) {
      auto* const block = new KrDbBlockTableRecord;
      block->setName(name);
      ASSERT_EQ(blocks->add(*id, block), Korv::eOk);
      block->close();
    }
    Opened<KrDbBlockTableRecord> record(site, KrDb::kForWrite);
    // The path makes Site an attached drawing. No site.dwg is ever written, so a read that loads
    // attachments finds no file, which the round trip test counts on.
    record->setPathName(L"..\\site.dwg");
    record->setIsOverlay(true);
  }
  {
    Opened<KrDbBlockTableRecord> space(db.modelSpaceId(), KrDb::kForWrite);
    auto* const plain = new KrDbEntity;
    plain->setLayer(walls);
    ASSERT_EQ(space->appendKrDbEntity(plain), Korv::eOk);
    plain->close();
    // Door is inserted twice and Site once. With the erased insertion of Door made below, a reader
    // must find 2 live references to Door and 1 erased one.
    for (KrDbObjectId block : {door, site, door}) {
      auto* const reference = new KrDbBlockReference(block);
      ASSERT_EQ(space->appendKrDbEntity(reference), Korv::eOk);
      reference->close();
    }
    KrDbObjectId erased;
    auto* const gone = new KrDbBlockReference(door);
    ASSERT_EQ(space->appendKrDbEntity(erased, gone), Korv::eOk);
    // Erased after it was appended, so that it keeps its place in model space's list and the file
    // has an erased entity to carry.
    gone->erase();
    gone->close();
  }
  Opened<KrDbDictionary> named(db.namedObjectsDictionaryId(), KrDb::kForWrite);
  auto* const inner = new KrDbDictionary;
  KrDbObjectId innerId;
  ASSERT_EQ(named->setAt(L"KORV_STUFF", inner, innerId), Korv::eOk);
  auto* const sample = new SampleObject;
  sample->setValue(-42);
  // The letter outside ASCII and the quotation marks must survive both the change to the file's
  // encoding and JSON's escaping.
  sample->setText(L"z\u00fcrich \"quoted\"");
  KrDbObjectId sampleId;
  ASSERT_EQ(inner->setAt(L"sample", sample, sampleId), Korv::eOk);
  sample->close();
  inner->close();
  auto* const hidden = new SampleObject;
  KrDbObjectId hiddenId;
  ASSERT_EQ(named->setAt(L"HIDDEN", hidden, hiddenId), Korv::eOk);
  hidden->close();
  // Done after the object has its id and is closed. The dictionary holds the entry in this
  // database, but the saved drawing must lack it.
  KrDbDatabase::markObjectNonPersistent(hiddenId, true);
}

// Gives each test a scratch folder of its own and the two sample classes registered, on top of
// what LedgerTest does.
class DrawingFileTest : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // Registered before each test and not once for the file, because some tests unregister the
    // classes to turn their objects into zombies and leave them so.
    SampleObject::Register();
    SampleEntity::Register();
  }
  ScratchFolder folder;
};

TEST_F(DrawingFileTest, EveryObjectKindRoundTripsThroughSaveAndRead) {
  std::wstring const path = folder.Host(L"a.dwg");
  std::string first;
  {
    KrDbDatabase db;
    BuildSample(db);
    EXPECT_NE(db.dbmod(), 0);
    ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk) << Util::MakeNarrowString(db.lastFileError());
    // Building made dbmod() nonzero; a save that succeeds sets it back to 0 and gives the database
    // the file's name.
    EXPECT_EQ(db.dbmod(), 0);
    EXPECT_EQ(db.fileName(), path);
    // Taken while the first database still exists. The scope then destroys it, so the second one
    // can rely on nothing but the file.
    first = Korv::Db::FormatDrawing(db);
  }
  KrDbDatabase db(false);
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk) << Util::MakeNarrowString(db.lastFileError());
  EXPECT_EQ(Korv::Db::FormatDrawing(db), first) << "what was read is what was written";
  const wchar_t* name = nullptr;
  ASSERT_EQ(db.getFilename(name), Korv::eOk);
  EXPECT_EQ(std::wstring(name), path);

  // And the objects behave: the references know their blocks, the layer is
  // locked, the custom object read its fields.
  KrDbObjectId door;
  KrDbObjectId site;
  {
    Opened<KrDbBlockTable> blocks(db.blockTableId());
    // The names were given as Door and Site. Asking in other letter cases checks that the lookup
    // after a read ignores case.
    ASSERT_EQ(blocks->getAt(L"door", door), Korv::eOk);
    ASSERT_EQ(blocks->getAt(L"SITE", site), Korv::eOk);
  }
  Opened<KrDbBlockTableRecord> doorRecord(door);
  KrDbObjectIdArray ids;
  doorRecord->getBlockReferenceIds(ids);
  EXPECT_EQ(ids.size(), 2U);
  // The same array is used again: it held 2 ids and must hold 1 now, so the call replaces what was
  // there and does not add to it.
  doorRecord->getErasedBlockReferenceIds(ids);
  EXPECT_EQ(ids.size(), 1U);
  Opened<KrDbBlockTableRecord> siteRecord(site);
  EXPECT_TRUE(siteRecord->isFromOverlayReference());
  EXPECT_EQ(siteRecord->pathName(), L"..\\site.dwg");
  // Reading loads attached drawings: this one's file does not exist.
  EXPECT_EQ(siteRecord->xrefStatus(), KrDb::kFileNotFound);

  Opened<KrDbDictionary> named(db.namedObjectsDictionaryId());
  EXPECT_FALSE(named->has(L"HIDDEN")) << "non-persistent objects are not saved";
  KrDbObject* inner = nullptr;
  // Stored as KORV_STUFF: dictionary keys are found in any letter case too.
  ASSERT_EQ(named->getAt(L"korv_stuff", inner, KrDb::kForRead), Korv::eOk);
  KrDbObject* sample = nullptr;
  ASSERT_EQ(static_cast<KrDbDictionary*>(inner)->getAt(L"sample", sample, KrDb::kForRead), Korv::eOk);
  ASSERT_NE(SampleObject::cast(sample), nullptr);
  EXPECT_EQ(SampleObject::cast(sample)->value(), -42);
  EXPECT_EQ(SampleObject::cast(sample)->text(), L"z\u00fcrich \"quoted\"");
  sample->close();
  inner->close();
}

TEST_F(DrawingFileTest, ObjectsOfAnUnknownClassComeBackAsTheyWere) {
  std::wstring const path = folder.Host(L"b.dwg");
  std::string text;
  {
    KrDbDatabase db;
    BuildSample(db);
    ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk);
    // The text is taken while the class is still registered; the zombies' text below is held
    // against it.
    text = Korv::Db::FormatDrawing(db);
    // The module goes: its objects turn into zombies, which save the same.
    SampleObject::Unregister();
    EXPECT_EQ(Korv::Db::FormatDrawing(db), text);
  }
  KrDbDatabase db(false);
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk);
  EXPECT_EQ(Korv::Db::FormatDrawing(db), text);
  Opened<KrDbDictionary> named(db.namedObjectsDictionaryId());
  KrDbObject* inner = nullptr;
  ASSERT_EQ(named->getAt(L"KORV_STUFF", inner, KrDb::kForRead), Korv::eOk);
  KrDbObjectId sample;
  // Only the id is asked for here, so that the object can be opened as a plain KrDbObject
  // afterwards. With its class gone it can no longer be had as a SampleObject.
  ASSERT_EQ(static_cast<KrDbDictionary*>(inner)->getAt(L"sample", sample), Korv::eOk);
  inner->close();
  KrDbObject* zombie = nullptr;
  ASSERT_EQ(krdbOpenObject(zombie, sample, KrDb::kForRead), Korv::eOk);
  EXPECT_TRUE(KrDbImpObject::isAZombie(zombie));
  // The zombie remembers the class it stands for, which is what lets a later save write the object
  // under its own class name.
  EXPECT_STREQ(KrDbZombieObject::cast(zombie)->originalClassName(), SampleObject::kClassName);
  zombie->close();
}

// The entities of model space, in order.
std::vector<KrDbObjectId> ModelSpaceEntities(KrDbDatabase& db) {
  Opened<KrDbBlockTableRecord> space(db.modelSpaceId());
  // The list includes erased entities, and taking it makes none of the deferred ones. The ids are
  // returned by value, so they can be used after the block is closed.
  return space->entityIds();
}

KrDbObjectId NamedObject(KrDbDatabase& db, const wchar_t* key) {
  Opened<KrDbDictionary> named(db.namedObjectsDictionaryId());
  KrDbObjectId id;
  // A missing key fails the test but does not end it, so the caller still gets an id back.
  EXPECT_EQ(named->getAt(key, id), Korv::eOk);
  return id;
}

// A definition in the named-objects dictionary, used by an entity that
// names it and is its persistent reactor, and a second entity naming an
// object that is not saved.
void BuildReferences(KrDbDatabase& db) {
  KrDbObjectId definition;
  KrDbObjectId unsaved;
  {
    Opened<KrDbDictionary> named(db.namedObjectsDictionaryId(), KrDb::kForWrite);
    auto* const object = new SampleObject;
    ASSERT_EQ(named->setAt(L"DEFINITION", object, definition), Korv::eOk);
    object->close();
    auto* const hidden = new SampleObject;
    ASSERT_EQ(named->setAt(L"UNSAVED", hidden, unsaved), Korv::eOk);
    hidden->close();
    // The object must be marked before the drawing is saved; the entity made below with value 8
    // then refers to something the file does not hold.
    KrDbDatabase::markObjectNonPersistent(unsaved, true);
  }
  KrDbObjectId user;
  {
    Opened<KrDbBlockTableRecord> space(db.modelSpaceId(), KrDb::kForWrite);
    // The order fixes what the tests look for: the entity with value 7, naming the saved
    // definition, is first in model space, and the one with value 8 is second.
    for (auto [target, value] : {std::pair{definition, 7}, std::pair{unsaved, 8}}) {
      auto* const entity = new SampleEntity;
      entity->setTarget(target);
      entity->setValue(value);
      KrDbObjectId id;
      ASSERT_EQ(space->appendKrDbEntity(id, entity), Korv::eOk);
      entity->close();
      // Keeps the id of the first entity only, the one to become the definition's reactor.
      if (value == 7) user = id;
    }
  }
  Opened<SampleObject> object(definition, KrDb::kForWrite);
  // This closes a circle: the entity names the definition and the definition names the entity.
  // Whichever comes first in the file refers ahead, so a reader cannot resolve handles in one pass
  // over finished objects.
  ASSERT_EQ(object->addPersistentReactor(user), Korv::eOk);
}

TEST_F(DrawingFileTest, EntitiesOfAnyClassKeepTheirReferencesAndReactorsAcrossSaveAndRead) {
  SampleEntity::Register();
  std::wstring const path = folder.Host(L"refs.dwg");
  {
    KrDbDatabase db;
    BuildReferences(db);
    ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk);
  }
  KrDbDatabase db(false);
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk) << Util::MakeNarrowString(db.lastFileError());
  KrDbObjectId const definition = NamedObject(db, L"DEFINITION");
  // The ids are new ones given at reading, so objects are found by key and by position, not by ids
  // kept from the first database.
  std::vector<KrDbObjectId> const entities = ModelSpaceEntities(db);
  ASSERT_EQ(entities.size(), 2U);
  {
    Opened<SampleEntity> user(entities[0]);
    EXPECT_EQ(user->target(), definition) << "the reference follows the object to its new id";
    EXPECT_EQ(user->value(), 7);
    Opened<SampleEntity> other(entities[1]);
    EXPECT_TRUE(other->target().isNull()) << "a reference to an object not saved comes back null";
    Opened<SampleObject> object(definition);
    EXPECT_EQ(object->persistentReactors(), KrDbObjectIdArray{entities[0]});
  }

  // Read and saved again, the drawing is the same text (handles are
  // numbered in writing order, not taken from the process's ids); with the
  // classes gone, the zombies write it unchanged, and a drawing read
  // without them keeps it too.
  std::string const text = Korv::Db::FormatDrawing(db);
  {
    KrDbDatabase again(false);
    ASSERT_EQ(again.readDwgFile(path.c_str()), Korv::eOk);
    EXPECT_EQ(Korv::Db::FormatDrawing(again), text);
  }
  // Both classes go while `db` still holds their objects, which turns the entities and the
  // definition into zombies in place. The text taken just above must come out again.
  SampleEntity::Unregister();
  SampleObject::Unregister();
  EXPECT_EQ(Korv::Db::FormatDrawing(db), text);
  {
    // Opened as a KrDbEntity, since the object behind the id is no longer a SampleEntity.
    Opened<KrDbEntity> zombie(entities[0]);
    EXPECT_TRUE(KrDbImpObject::isAZombie(zombie.object));
    EXPECT_NE(KrDbZombieEntity::cast(zombie.object), nullptr) << "an entity stays an entity in its block";
  }
  // Here the classes are missing from the start, so the zombies are made by the reader itself and
  // not from living objects.
  KrDbDatabase absent(false);
  ASSERT_EQ(absent.readDwgFile(path.c_str()), Korv::eOk) << Util::MakeNarrowString(absent.lastFileError());
  EXPECT_EQ(Korv::Db::FormatDrawing(absent), text);
  Opened<KrDbEntity> proxy(ModelSpaceEntities(absent)[0]);
  ASSERT_NE(KrDbZombieEntity::cast(proxy.object), nullptr);
  EXPECT_STREQ(KrDbZombieEntity::cast(proxy.object)->originalClassName(), SampleEntity::kClassName);
}

TEST_F(DrawingFileTest, VersionOneDrawingsStillRead) {
  // The smallest kind of drawing: the entity names no layer, and there is neither a paper space
  // nor a namedObjects member. Each of these may be left out.
  folder.Write("old.dwg", R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}],
    "blocks": [{"name": "*Model_Space", "entities": [{"type": "entity"}]}]})");
  KrDbDatabase db(false);
  std::wstring const path = folder.Host(L"old.dwg");
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk) << Util::MakeNarrowString(db.lastFileError());
  EXPECT_EQ(ModelSpaceEntities(db).size(), 1U);
}

// A drawing with just layer "0" (every reference of a generated project)
// leaves its layers unmade until one of their ids is looked up; until then,
// and after, it answers as a drawing whose layers were built.
TEST_F(DrawingFileTest, JustTheDefaultLayerIsMadeOnFirstAskAndAnswersAsIfBuilt) {
  std::wstring const path = folder.Host(L"plain.dwg");
  std::string first;
  std::size_t objects = 0;
  {
    KrDbDatabase db;
    {
      Opened<KrDbBlockTableRecord> space(db.modelSpaceId(), KrDb::kForWrite);
      auto* const entity = new KrDbEntity;
      ASSERT_EQ(space->appendKrDbEntity(entity), Korv::eOk);
      entity->close();
    }
    ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk);
    first = Korv::Db::FormatDrawing(db);
    // Counted with the layer table and the layer made. A read that defers them must report the
    // same number, so objectCount() includes objects still unmade.
    objects = db.objectCount();
  }
  // Taken once the first database is destroyed, as the table is shared by the databases of the
  // process. Whatever is above this number later belongs to the database read next.
  std::size_t const live = Korv::Db::ObjectTable::Size();
  KrDbObjectId layers;
  {
    KrDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk);
    // Asking for the table's id does not make the table; opening an object under that id does.
    layers = db.layerTableId();
    EXPECT_TRUE(Korv::Db::ObjectTable::IsDeferred(layers));
    EXPECT_EQ(db.objectCount(), objects);
    // If the drawing counts n objects, the process's table grows by n - 2 only, while
    // objectCount() above still says n.
    EXPECT_EQ(Korv::Db::ObjectTable::Size(), live + objects - 2) << "the table and the layer are not made";
    EXPECT_EQ(db.dbmod(), 0);
  }
  // This database was destroyed without its layers ever being asked for, so the ids given out for
  // unmade objects must be withdrawn as well.
  EXPECT_FALSE(KrDb::isValid(layers)) << "never made, and gone with the database";
  EXPECT_FALSE(Korv::Db::ObjectTable::IsDeferred(layers));
  EXPECT_EQ(Korv::Db::ObjectTable::Size(), live);

  // The same file is read a second time, now to have the layers made and compared.
  KrDbDatabase db(false);
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk);
  std::vector<KrDbObjectId> const entities = ModelSpaceEntities(db);
  ASSERT_EQ(entities.size(), 1U);
  KrDbObjectId layer;
  {
    Opened<KrDbEntity> entity(entities.front());
    // The entity gives its layer's id without the layer being made; opening that id below is the
    // first ask.
    layer = entity->layerId();
  }
  {
    // Asked for by the entity's layer id: the record, its table and the
    // table's list are there, under the ids given out at reading.
    Opened<KrDbLayerTableRecord> record(layer);
    EXPECT_EQ(record->name(), L"0");
    EXPECT_EQ(record->ownerId(), db.layerTableId());
    EXPECT_FALSE(record->isLocked());
  }
  EXPECT_EQ(db.layerZeroId(), layer);
  {
    Opened<KrDbLayerTable> table(db.layerTableId());
    // The table must list the layer just once, under the id the entity had, and not a second
    // record made when the table itself was opened.
    EXPECT_EQ(table->recordIds(), std::vector<KrDbObjectId>{layer});
  }
  EXPECT_EQ(db.objectCount(), objects);
  EXPECT_EQ(db.dbmod(), 0) << "making what was read is no change";
  EXPECT_EQ(Korv::Db::FormatDrawing(db), first);

  // Read again, the old ids go stale, made or not.
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk);
  // Reading again replaces the database's objects, so an id from before must not lead to the new
  // layer.
  EXPECT_FALSE(KrDb::isValid(layer));
  EXPECT_EQ(Korv::Db::FormatDrawing(db), first) << "saving makes them as they were";
}

// Plain entities are kept in a short form while the file is read, others
// as they were written: mixed, they keep their order, handles and reactors.
TEST_F(DrawingFileTest, PlainAndOtherEntitiesMixedKeepTheirOrderAndReferences) {
  // Handles are compared as hexadecimal numbers: "A" and "a" are the same, and so are "00b" and
  // "B". The layer is named in another letter case, and the block reference names Door before Door
  // is read, so block names can be resolved only once the blocks are known.
  folder.Write("mixed.dwg", R"({"format": "korv-drawing", "version": 2, "layers": [{"name": "0"}, {"name": "Walls"}],
    "blocks": [{"name": "*Model_Space", "entities": [
      {"type": "entity", "handle": "A", "layer": "walls"},
      {"type": "entity", "reactors": ["a"], "erased": true},
      {"type": "blockReference", "block": "door", "handle": "00b"}]},
      {"name": "Door", "entities": [{"type": "entity", "reactors": ["B"]}]}]})");
  KrDbDatabase db(false);
  std::wstring const path = folder.Host(L"mixed.dwg");
  ASSERT_EQ(db.readDwgFile(path.c_str()), Korv::eOk) << Util::MakeNarrowString(db.lastFileError());
  std::vector<KrDbObjectId> const entities = ModelSpaceEntities(db);
  // The erased entity counts: it keeps its place between the other two.
  ASSERT_EQ(entities.size(), 3U);
  KrDbObjectId walls;
  {
    Opened<KrDbLayerTable> layers(db.layerTableId());
    ASSERT_EQ(layers->getAt(L"Walls", walls), Korv::eOk);
  }
  {
    Opened<KrDbEntity> first(entities[0]);
    EXPECT_EQ(first->layerId(), walls);
  }
  {
    // The last argument admits an erased object; without it this open would fail.
    Opened<KrDbEntity> second(entities[1], KrDb::kForRead, true);
    EXPECT_TRUE(second->isErased());
    EXPECT_EQ(second->persistentReactors(), KrDbObjectIdArray{entities[0]});
  }
  Opened<KrDbBlockReference> reference(entities[2]);
  Opened<KrDbBlockTableRecord> door(reference->blockTableRecord());
  EXPECT_EQ(door->name(), L"Door");
  ASSERT_EQ(door->entityIds().size(), 1U);
  Opened<KrDbEntity> inner(door->entityIds()[0]);
  // The handle was written as "B" here and as "00b" on the block reference, in another block. The
  // reactor must still be that reference.
  EXPECT_EQ(inner->persistentReactors(), KrDbObjectIdArray{entities[2]});
}

// A drawing read as a reference: its plain entities and block references,
// and its empty paper space, have their ids and places in the lists at
// once, and each is made when first asked for, as the reader would have
// made it.
std::string const kReferenceDrawing = R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}],
  "blocks": [{"name": "*Model_Space", "entities": [{"type": "entity"}, {"type": "entity", "erased": true},
      {"type": "blockReference", "block": "Door"}, {"type": "blockReference", "block": "R"},
      {"type": "blockReference", "block": "S", "erased": true}]},
    {"name": "*Paper_Space", "entities": []},
    {"name": "Door", "entities": [{"type": "entity"}]},
    {"name": "R", "xref": {"path": "r.dwg"}, "entities": []},
    {"name": "S", "xref": {"path": "s.dwg"}, "entities": []}]})";

// Opening the block table makes it when it was deferred, but the block found stays unmade: a
// lookup by name answers an id and no more.
KrDbObjectId BlockNamed(KrDbDatabase& db, const wchar_t* name) {
  Opened<KrDbBlockTable> table(db.blockTableId());
  KrDbObjectId id;
  EXPECT_EQ(table->getAt(name, id), Korv::eOk);
  return id;
}

// One way of touching a deferred drawing. `ask` must return exactly the parts it makes: one
// missing from the answer, or one too many, upsets the count that the test takes afterwards.
struct LateBuildCase {
  const char* name;
  // Asks something of the reference database; `parts` are model space's
  // entities, then paper space. Answers the ids that the ask must have made.
  std::function<std::vector<KrDbObjectId>(KrDbDatabase&, std::vector<KrDbObjectId> const&)> ask;
};

// Positions in `parts` follow the file: 0 is the plain entity, 1 the erased one, 2 the reference
// to Door, 3 the one to R, 4 the erased one to S, and 5 is paper space.
TEST_F(DrawingFileTest, PartsOfAReferenceAreMadeWhenFirstAskedForAndAnswerAsIfRead) {
  folder.Write("ref.dwg", kReferenceDrawing);
  std::wstring const path = folder.Host(L"ref.dwg");
  // Gives the text and the object count that the deferred reads are measured against.
  KrDbDatabase eager(false);
  ASSERT_EQ(eager.readDrawingOnly(path.c_str(), nullptr), Korv::eOk);
  std::string const saved = Korv::Db::FormatDrawing(eager);
  std::size_t const objects = eager.objectCount();

  using Parts = std::vector<KrDbObjectId>;
  std::vector<LateBuildCase> const cases = {
      {"opening an entity", [](KrDbDatabase&, Parts const& p) {
         Opened<KrDbEntity> entity(p[0]);
         EXPECT_EQ(entity->isA(), KrDbEntity::desc());
         return Parts{p[0]};
       }},
      {"asking whether one is erased", [](KrDbDatabase&, Parts const& p) {
         // Whether an entity is erased is answered by making it, so both ids asked about are
         // returned as made.
         EXPECT_TRUE(KrDb::isErased(p[1]));
         EXPECT_FALSE(KrDb::isErased(p[2]));
         return Parts{p[1], p[2]};
       }},
      {"the references inserting a block", [](KrDbDatabase& db, Parts const& p) {
         Opened<KrDbBlockTableRecord> door(BlockNamed(db, L"Door"));
         KrDbObjectIdArray ids;
         EXPECT_EQ(door->getBlockReferenceIds(ids), Korv::eOk);
         // Door is inserted by part 2 alone. Door itself is made at reading and is not among the
         // parts, so it is left out of the answer.
         EXPECT_EQ(ids, KrDbObjectIdArray{p[2]});
         Opened<KrDbBlockReference> reference(p[2]);
         EXPECT_EQ(reference->blockTableRecord(), door->objectId());
         return Parts{p[2]};
       }},
      {"walking a block", [](KrDbDatabase& db, Parts const& p) {
         Opened<KrDbBlockTableRecord> space(db.modelSpaceId());
         KrDbBlockTableRecordIterator* raw = nullptr;
         EXPECT_EQ(space->newIterator(raw), Korv::eOk);
         // newIterator() hands over a raw pointer that the caller has to delete; the unique_ptr
         // takes it at once.
         std::unique_ptr<KrDbBlockTableRecordIterator> const it(raw);
         Parts live;
         for (; !it->done(); it->step()) {
           KrDbObjectId id;
           it->getEntityId(id);
           live.push_back(id);
         }
         EXPECT_EQ(live, (Parts{p[0], p[2], p[3]}));
         // The walk yields three live entities but has to learn of each whether it is erased, so
         // it makes the five of the block. Paper space stays deferred.
         return Parts(p.begin(), p.begin() + 5);
       }},
      {"looking the spaces up by name", [](KrDbDatabase& db, Parts const& p) {
         EXPECT_EQ(BlockNamed(db, L"*paper_space"), p[5]);
         // Blocks are found in any letter case. None of the parts is made by these lookups, hence
         // the empty answer.
         EXPECT_EQ(BlockNamed(db, L"S"), BlockNamed(db, L"s"));
         return Parts{};
       }},
      {"opening paper space", [](KrDbDatabase& db, Parts const& p) {
         Opened<KrDbBlockTableRecord> paper(p[5]);
         EXPECT_EQ(paper->name(), L"*Paper_Space");
         EXPECT_EQ(paper->ownerId(), db.blockTableId());
         EXPECT_TRUE(paper->isLayout());
         EXPECT_TRUE(paper->entityIds().empty());
         return Parts{p[5]};
       }},
      {"saving", [](KrDbDatabase& db, Parts const& p) {
         // The text is thrown away; what matters is that writing the drawing makes all six parts.
         Korv::Db::FormatDrawing(db);
         return p;
       }},
  };
  for (LateBuildCase const& c : cases) {
    SCOPED_TRACE(c.name);
    KrDbDatabase host;
    // Taken with the host database in place, so that the differences below come from the reference
    // alone.
    std::size_t const withHost = Korv::Db::ObjectTable::Size();
    {
      KrDbDatabase db(false, true);
      ASSERT_EQ(db.readDrawingOnly(path.c_str(), &host), Korv::eOk);
      Parts parts = ModelSpaceEntities(db);
      ASSERT_EQ(parts.size(), 5U);
      {
        Opened<KrDbBlockTable> table(db.blockTableId());
        ASSERT_EQ(table->recordIds().size(), 5U);
        // Paper space is the second block in the file, and the block table lists its records in
        // that order.
        parts.push_back(table->recordIds()[1]);
      }
      auto deferred = [&] { return std::count_if(parts.begin(), parts.end(), Korv::Db::ObjectTable::IsDeferred); };
      // Five entities and the empty paper space. Model space is made at reading, as it holds
      // entities, and so are Door, R and S.
      EXPECT_EQ(deferred(), 6);
      // Whether a block is inserted is answered without making anything:
      // S only by an erased reference.
      {
        Opened<KrDbBlockTableRecord> r(BlockNamed(db, L"R"));
        Opened<KrDbBlockTableRecord> s(BlockNamed(db, L"S"));
        EXPECT_TRUE(r->isReferenced());
        EXPECT_FALSE(s->isReferenced());
      }
      EXPECT_EQ(deferred(), 6);
      EXPECT_EQ(db.objectCount(), objects);
      // Not made: those, Door's entity, the layer table and its layer.
      EXPECT_EQ(Korv::Db::ObjectTable::Size(), withHost + objects - 9);

      Parts const made = c.ask(db, parts);
      for (KrDbObjectId const id : made) EXPECT_FALSE(Korv::Db::ObjectTable::IsDeferred(id));
      // For the walk over a block this is 6 - 5 = 1, for a lookup by name 6 - 0 = 6, and for
      // saving 0. It must be checked before the FormatDrawing() call below, which makes the rest.
      EXPECT_EQ(deferred(), static_cast<std::ptrdiff_t>(parts.size() - made.size())) << "only what was asked for";
      EXPECT_TRUE(Korv::Testing::NothingOpen());
      EXPECT_EQ(db.objectCount(), objects);
      EXPECT_EQ(db.dbmod(), 0) << "making what was read is no change";
      EXPECT_EQ(Korv::Db::FormatDrawing(db), saved);
      // The save has made what was still missing, and the count must not move, since those objects
      // were included from the start.
      EXPECT_EQ(db.objectCount(), objects);
    }
    EXPECT_EQ(Korv::Db::ObjectTable::Size(), withHost) << "made or not, they went with the database";
  }
}

// A drawing that attaches nothing, loaded as a reference, keeps even its
// block table unmade through the load; asked for, the table comes first,
// then each space.
TEST_F(DrawingFileTest, AReferenceThatAttachesNothingMakesItsBlockTableOnFirstAsk) {
  folder.Write("leaf.dwg", R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}],
    "blocks": [{"name": "*Model_Space", "entities": []}, {"name": "*Paper_Space", "entities": []}]})");
  folder.Write("plan.dwg", R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}],
    "blocks": [{"name": "*Model_Space", "entities": [{"type": "blockReference", "block": "Leaf"}]},
      {"name": "Leaf", "xref": {"path": "leaf.dwg"}, "entities": []}]})");
  std::wstring const leafPath = folder.Host(L"leaf.dwg");
  std::wstring const planPath = folder.Host(L"plan.dwg");
  KrDbDatabase eager(false);
  // The same drawing read on its own, for its object count and its text.
  ASSERT_EQ(eager.readDrawingOnly(leafPath.c_str(), nullptr), Korv::eOk);
  KrDbDatabase plan(false);
  // readDwgFile() also loads attached drawings, so leaf.dwg is read here as a reference of the
  // plan.
  ASSERT_EQ(plan.readDwgFile(planPath.c_str()), Korv::eOk);
  KrDbDatabase* leaf = nullptr;
  {
    Opened<KrDbBlockTableRecord> record(BlockNamed(plan, L"Leaf"));
    // The database is reached through the block that attaches it and is not deleted here. It is
    // used after the record is closed, so `plan` has to outlive the checks.
    leaf = record->xrefDatabase();
  }
  ASSERT_NE(leaf, nullptr);
  // Like the layer table's id, this one is given out without making the table.
  KrDbObjectId const table = leaf->blockTableId();
  EXPECT_TRUE(Korv::Db::ObjectTable::IsDeferred(table)) << "the load did not need it";
  EXPECT_EQ(leaf->objectCount(), eager.objectCount());

  // Model space is looked up in the block table, so asking for its id makes the table; the record
  // itself is made only when it is opened.
  KrDbObjectId const model = leaf->modelSpaceId();
  EXPECT_FALSE(Korv::Db::ObjectTable::IsDeferred(table));
  EXPECT_TRUE(Korv::Db::ObjectTable::IsDeferred(model)) << "found by name, not made";
  {
    Opened<KrDbBlockTable> blocks(table);
    ASSERT_EQ(blocks->recordIds().size(), 2U);
    EXPECT_EQ(blocks->recordIds()[0], model);
    Opened<KrDbBlockTableRecord> space(model);
    EXPECT_EQ(space->name(), L"*Model_Space");
    EXPECT_EQ(space->ownerId(), table);
    // Opening model space leaves its neighbour alone: paper space is still waiting.
    EXPECT_TRUE(Korv::Db::ObjectTable::IsDeferred(blocks->recordIds()[1]));
  }
  EXPECT_TRUE(Korv::Testing::NothingOpen());
  EXPECT_EQ(leaf->objectCount(), eager.objectCount());
  EXPECT_EQ(leaf->dbmod(), 0);
  EXPECT_EQ(Korv::Db::FormatDrawing(*leaf), Korv::Db::FormatDrawing(eager));
}

// An entity that another object names (by handle) is made at reading;
// the plain ones beside it wait, and the drawing saves as it was read.
TEST_F(DrawingFileTest, AReferenceDefersOnlyEntitiesNoObjectNames) {
  // "a" in the second entity names the first one by its handle. The third names the same layer as
  // the first in another letter case and has neither handle nor reactors.
  folder.Write("mixed.dwg", R"({"format": "korv-drawing", "version": 2, "layers": [{"name": "0"}, {"name": "Walls"}],
    "blocks": [{"name": "*Model_Space", "entities": [
      {"type": "entity", "handle": "A", "layer": "walls"},
      {"type": "entity", "reactors": ["a"], "erased": true},
      {"type": "entity", "layer": "Walls"},
      {"type": "blockReference", "block": "door"}]},
      {"name": "Door", "entities": [{"type": "entity"}]}]})");
  std::wstring const path = folder.Host(L"mixed.dwg");
  KrDbDatabase eager(false);
  ASSERT_EQ(eager.readDrawingOnly(path.c_str(), nullptr), Korv::eOk) << Util::MakeNarrowString(eager.lastFileError());
  KrDbDatabase host;
  KrDbDatabase db(false, true);
  ASSERT_EQ(db.readDrawingOnly(path.c_str(), &host), Korv::eOk);
  std::vector<KrDbObjectId> const entities = ModelSpaceEntities(db);
  ASSERT_EQ(entities.size(), 4U);
  std::vector<bool> deferred;
  for (KrDbObjectId const id : entities) deferred.push_back(Korv::Db::ObjectTable::IsDeferred(id));
  // The first is made because a reactor list names it, and the second because it carries such a
  // list, though nothing names it. The plain entity and the block reference after them wait.
  EXPECT_EQ(deferred, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(db.objectCount(), eager.objectCount());
  {
    Opened<KrDbEntity> walls(entities[2]);
    Opened<KrDbEntity> named(entities[0]);
    // Opening the third entity makes it now. It must get the layer that the first was given at
    // reading.
    EXPECT_EQ(walls->layerId(), named->layerId());
  }
  EXPECT_EQ(Korv::Db::FormatDrawing(db), Korv::Db::FormatDrawing(eager));
}

// One faulty document. `text` is the whole file as written to disk, and `place` is what the
// message must go on with after the path and ": "; it may stop short of the full message.
struct RefusedCase {
  const char* name;
  std::string text;
  Korv::ErrorStatus status;
  std::string place;  // the message names it
};
// Test names show the case's name, not the bytes of the struct.
void PrintTo(RefusedCase const& c, std::ostream* out) { *out << c.name; }

// The parts are pasted in as they are: `layers` and `blocks` are the items of a list without its
// brackets, and `extra` follows the last list, so it must bring its own leading comma, as in `,
// "layers": []`, which repeats a member on purpose.
std::string Drawing(std::string const& layers, std::string const& blocks, std::string const& extra = "") {
  return R"({"format": "korv-drawing", "version": 1, "layers": [)" + layers + R"(], "blocks": [)" + blocks + "]" +
         extra + "}";
}

// A version 2 drawing with one layer and model space only; `entities` are the items of its list.
// Handles, reactors and entities of type "object" need this version, and Drawing() shows them
// refused in version 1.
std::string Drawing2(std::string const& entities, std::string const& extra = "") {
  return R"({"format": "korv-drawing", "version": 2, "layers": [{"name": "0"}], "blocks": [{"name": "*Model_Space", "entities": [)" +
         entities + "]}]" + extra + "}";
}

std::string const kLayer0 = R"({"name": "0"})";
std::string const kModel = R"({"name": "*Model_Space"})";

// Inherits the fixture, so each row gets a fresh scratch folder and finds the sample classes
// registered.
class RefusedFiles : public DrawingFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, AreRefusedWithTheFileAndThePlaceAndChangeNothing) {
  RefusedCase const& c = GetParam();
  folder.Write("bad.dwg", c.text);
  std::wstring const path = folder.Host(L"bad.dwg");
  // A database with a drawing of its own, so that there is something a refused read could damage:
  // its model space id and object count are noted first.
  KrDbDatabase db;
  KrDbObjectId const modelSpace = db.modelSpaceId();
  std::size_t const objects = db.objectCount();
  EXPECT_EQ(db.readDwgFile(path.c_str()), c.status) << Util::MakeNarrowString(db.lastFileError());
  std::string const message = Util::MakeNarrowString(db.lastFileError());
  // rfind() from position 0 matches at the start or not at all, so the message must begin with the
  // path and the place; what comes after is free.
  EXPECT_EQ(message.rfind(Util::MakeNarrowString(path) + ": " + c.place, 0), 0U) << message;
  EXPECT_EQ(db.modelSpaceId(), modelSpace) << "the database is as it was";
  EXPECT_EQ(db.objectCount(), objects);
  EXPECT_TRUE(db.fileName().empty());
}

// Places count from 0 and lines and columns from 1: in the first row the bracket follows two
// spaces, the nine characters of "version" with its quotes, a colon and a space, so it is in
// column 14. A duplicate is reported at its second use: with layers 0, a and A it is /layers/2.
// The path of 32768 characters is one over the limit. The last field becomes part of the test's
// name, so a new row needs a unique one of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFiles,
    ::testing::Values(
        RefusedCase{"not_json", "{\"format\": \"korv-drawing\",\n  \"version\": ]", Korv::eDrawingFileNotADrawing,
                    "not JSON at line 2, column 14: expected a value"},
        RefusedCase{"not_json_at_the_end", "{\"format\": ", Korv::eDrawingFileNotADrawing,
                    "not JSON at line 1, column 12: expected a value"},
        RefusedCase{"empty", "", Korv::eDrawingFileNotADrawing, "empty file"},
        RefusedCase{"blank", " \n", Korv::eDrawingFileNotADrawing, "empty file"},
        RefusedCase{"other_format", R"({"format": "png", "version": 1})", Korv::eDrawingFileNotADrawing, "/format"},
        RefusedCase{"unknown_version", R"({"format": "korv-drawing", "version": 3})", Korv::eDrawingFileVersion,
                    "/version"},
        RefusedCase{"wrong_type", Drawing(R"({"name": 0})", kModel), Korv::eDrawingFileInvalid, "/layers/0/name"},
        RefusedCase{"unknown_member", Drawing(kLayer0, R"({"name": "*Model_Space", "colour": 1})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/colour"},
        RefusedCase{"duplicate_layer", Drawing(kLayer0 + R"(, {"name": "a"}, {"name": "A"})", kModel),
                    Korv::eDrawingFileInvalid, "/layers/2/name"},
        RefusedCase{"duplicate_block", Drawing(kLayer0, kModel + R"(, {"name": "*MODEL_SPACE"})"),
                    Korv::eDrawingFileInvalid, "/blocks/1/name"},
        RefusedCase{"missing_block",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "blockReference", "block": "X"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/block"},
        RefusedCase{"missing_layer",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity", "layer": "L"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/layer"},
        // Entities are read one by one as the file streams past: each fault
        // still has its place.
        RefusedCase{"entity_inserting_a_block",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity", "block": "*Model_Space"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/block: only a block reference"},
        RefusedCase{"reference_without_block",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity"}, {"type": "blockReference"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/1: missing member \"block\""},
        RefusedCase{"entity_not_an_object", Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity"}, 7]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/1: expected an object"},
        RefusedCase{"unknown_entity_type", Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "circle"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/type: unknown entity type"},
        RefusedCase{"entities_of_an_attached_drawing",
                    Drawing(kLayer0, kModel + R"(, {"name": "Site", "xref": {"path": "site.dwg"}, "entities": [{"type": "entity"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/1/entities: an attached drawing's block"},
        RefusedCase{"duplicate_member_of_an_entity",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity"}, {"type": "entity", "layer": "0", "layer": "0"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/1/layer: duplicate member"},
        RefusedCase{"number_too_large_in_an_entity",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity"}, {"type": "entity", "erased": 1e309}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/1/erased: number out of range"},
        RefusedCase{"self_insertion",
                    Drawing(kLayer0, kModel + R"(, {"name": "A", "entities": [{"type": "blockReference", "block": "B"}]},
                                      {"name": "B", "entities": [{"type": "blockReference", "block": "a"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/2/entities/0/block"},
        RefusedCase{"no_model_space", Drawing(kLayer0, ""), Korv::eDrawingFileInvalid, "/blocks"},
        RefusedCase{"bad_item", Drawing(kLayer0, kModel, R"(, "namedObjects": [{"key": "k", "class": "Unknown", "items": [{"int32": 1e40}]}])"),
                    Korv::eDrawingFileInvalid, "/namedObjects/0/items/0/int32"},
        RefusedCase{"number_too_large", Drawing(kLayer0, kModel, R"(, "x": 3333333333333333e33333333333333)"),
                    Korv::eDrawingFileInvalid, "/x: number out of range"},
        RefusedCase{"number_too_large_in_a_list", Drawing(R"({"name": "0"}, {"name": "A", "locked": 1e309})", kModel),
                    Korv::eDrawingFileInvalid, "/layers/1/locked: number out of range"},
        // Members named twice: the last would win unseen.
        RefusedCase{"duplicate_format", R"({"format": "nope", "format": "korv-drawing", "version": 1})",
                    Korv::eDrawingFileInvalid, "/format: duplicate member"},
        RefusedCase{"duplicate_flag", Drawing(R"({"name": "0", "locked": true, "locked": false})", kModel),
                    Korv::eDrawingFileInvalid, "/layers/0/locked: duplicate member"},
        RefusedCase{"duplicate_list", Drawing(kLayer0, kModel, R"(, "layers": [])"), Korv::eDrawingFileInvalid,
                    "/layers: duplicate member"},
        // Control characters in names, keys and paths (a NUL would cut them).
        RefusedCase{"nul_name", Drawing(kLayer0, kModel + R"(, {"name": "\u0000"})"), Korv::eDrawingFileInvalid,
                    "/blocks/1/name: not a valid name"},
        RefusedCase{"nul_inside_a_name", Drawing(kLayer0 + R"(, {"name": "A"}, {"name": "A\u0000x"})", kModel),
                    Korv::eDrawingFileInvalid, "/layers/2/name: not a valid name"},
        RefusedCase{"nul_in_a_path", Drawing(kLayer0, kModel + R"(, {"name": "Site", "xref": {"path": "site.dwg\u0000.txt"}})"),
                    Korv::eDrawingFileInvalid, "/blocks/1/xref/path: a control character in the path"},
        RefusedCase{"tab_in_a_key", Drawing(kLayer0, kModel, R"(, "namedObjects": [{"key": "a\tb", "class": "X"}])"),
                    Korv::eDrawingFileInvalid, "/namedObjects/0/key: a control character"},
        RefusedCase{"path_too_long",
                    Drawing(kLayer0, kModel + R"(, {"name": "Site", "xref": {"path": ")" + std::string(32768, 'a') + R"("}})"),
                    Korv::eDrawingFileInvalid, "/blocks/1/xref/path: a path longer than 32767 characters"},
        RefusedCase{"unknown_handle", Drawing2(R"({"type": "object", "class": "KorvSampleEntity", "items": [{"id": "9"}, {"int32": 1}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/items/0/id"},
        RefusedCase{"unknown_reactor", Drawing2(R"({"type": "entity", "reactors": ["A"]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/reactors/0"},
        RefusedCase{"duplicate_handle", Drawing2(R"({"type": "entity", "handle": "a"}, {"type": "entity", "handle": "0A"})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/1/handle"},
        RefusedCase{"bad_handle", Drawing2(R"({"type": "entity", "handle": "0"})"), Korv::eDrawingFileInvalid,
                    "/blocks/0/entities/0/handle"},
        RefusedCase{"handle_in_version_1",
                    Drawing(kLayer0, R"({"name": "*Model_Space", "entities": [{"type": "entity", "handle": "1"}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/handle"},
        RefusedCase{"structural_class", Drawing2(R"({"type": "object", "class": "KrDbBlockReference"})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/class"},
        RefusedCase{"object_class_as_entity",
                    Drawing2(R"({"type": "object", "class": "KorvSampleObject", "items": [{"int32": 1}, {"string": ""}]})"),
                    Korv::eDrawingFileInvalid, "/blocks/0/entities/0/class"},
        RefusedCase{"class_on_plain_entity", Drawing2(R"({"type": "entity", "class": "X"})"), Korv::eDrawingFileInvalid,
                    "/blocks/0/entities/0/class"},
        RefusedCase{"too_deep", std::string(200, '[') + std::string(200, ']'), Korv::eDrawingFileInvalid,
                    "/: nested deeper than 64 levels"}),
    [](::testing::TestParamInfo<RefusedCase> const& param) { return std::string(param.param.name); });

TEST_F(DrawingFileTest, MissingFilesAndFailedSavesLoseNothing) {
  KrDbDatabase db;
  std::wstring const missing = folder.Host(L"none.dwg");
  EXPECT_EQ(db.readDwgFile(missing.c_str()), Korv::eDrawingFileNotFound);
  EXPECT_EQ(db.readDwgFile(folder.Host().c_str()), Korv::eDrawingFileUnreadable) << "a folder";

  std::wstring const path = folder.Host(L"keep.dwg");
  ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk);
  // None of the folders in this path exists, and a save does not create them.
  std::wstring const nowhere = folder.Host(L"no\\such\\folder\\x.dwg");
  EXPECT_EQ(db.saveAs(nowhere.c_str()), Korv::eDrawingFileWriteFailed);
  EXPECT_EQ(db.fileName(), path) << "a failed save keeps the old name";
  EXPECT_FALSE(db.lastFileError().empty());
  // Nothing but the drawing is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder.Native())) ++files;
  // Only keep.dwg may be there; a temporary file left behind by the failed save, or by the good
  // one, would raise the count.
  EXPECT_EQ(files, 1U);
}

// A drawing the process may not read says why. Root reads anything, so as
// root the read is tried by a child process that has given its rights up.
TEST_F(DrawingFileTest, ADrawingWithoutReadPermissionSaysSo) {
  KrDbDatabase db;
  std::wstring const path = folder.Host(L"private.dwg");
  ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk);
  // Taken away after the save, so the file is a complete drawing and permission is the only thing
  // that can stop the read.
  std::filesystem::permissions(folder.Native("private.dwg"), std::filesystem::perms::none);
  // Shared by both ways below. Each call uses a new database, so the message can come only from
  // this read.
  auto read = [&] {
    KrDbDatabase other(false);
    Korv::ErrorStatus const status = other.readDwgFile(path.c_str());
    return std::make_pair(status, Util::MakeNarrowString(other.lastFileError()));
  };
  if (::geteuid() != 0) {
    auto const [status, message] = read();
    EXPECT_EQ(status, Korv::eDrawingFileUnreadable);
    EXPECT_EQ(message, Util::MakeNarrowString(path) + ": cannot be read: permission denied");
    return;
  }
  // The child gives up root and must still be able to pass through the scratch folder; otherwise
  // the folder would stop it and not the file.
  std::filesystem::permissions(folder.Native(), std::filesystem::perms::all);
  int pipe[2];
  // Made before the fork, so that both processes hold its two ends: the child sends its answer
  // through it, and the parent does the checking.
  ASSERT_EQ(::pipe(pipe), 0);
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe[0]);
    // Sent when the rights cannot be given up, so the comparison in the parent fails with the
    // reason in view.
    std::string answer = "could not give up root";
    // The group goes first: once the process has given up root's user id it may no longer change
    // its group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      auto const [status, message] = read();
      answer = std::to_string(status) + " " + message;
    }
    [[maybe_unused]] ssize_t const written = ::write(pipe[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string answer;
  char buffer[512];
  // Reads until 0, the end of the pipe. That comes only when no process holds the writing end,
  // which is why the parent closes its own copy first; the child's goes when it exits.
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(answer, std::to_string(Korv::eDrawingFileUnreadable) + " " + Util::MakeNarrowString(path) +
                        ": cannot be read: permission denied");
}

TEST_F(DrawingFileTest, SavingOverADrawingKeepsItsPermissions) {
  namespace fs = std::filesystem;
  KrDbDatabase db;
  std::wstring const path = folder.Host(L"private.dwg");
  ASSERT_EQ(db.saveAs(path.c_str()), Korv::eOk);
  fs::path const native = fs::path(folder.Native()) / "private.dwg";
  // Narrower than a new file usually gets: 0666 under a umask of 022 gives 0644, not 0600. A save
  // puts a new file in place of the old one, so permissions that were not carried over would show
  // here.
  fs::permissions(native, fs::perms::owner_read | fs::perms::owner_write);
  // save() takes no path: it writes to the name the database got from saveAs(), which is the file
  // just restricted.
  ASSERT_EQ(db.save(), Korv::eOk);
  EXPECT_EQ(fs::status(native).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
