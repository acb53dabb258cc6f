/*
 * Checks the rules for opening, upgrading and closing database objects, the ledger that counts the
 * open ones, and a few host services. Most tests build a Drawing, whose database holds one closed
 * entity, and open that entity again by its id. Overlapping opens are a table of cases run through
 * one parameterized test; rules that take several steps in order have their own tests. Each test
 * closes what it opened before its database goes, since the ledger counts an object destroyed
 * while open as abandoned.
 */
#include "host/db/object.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/host_buffer.h"
#include "host/db/layer_table.h"
#include "host/db/open_object_ledger.h"
#include "host/testing/no_open_objects.h"

namespace {

using Korv::Testing::LedgerTest;

// An entity in model space, on a layer of its own, closed.
struct Drawing {
  KrDbDatabase db;
  KrDbObjectId layer;
  KrDbObjectId entity;

  // The ASSERT macros return from the function, which a constructor does not allow, so a failure
  // here is recorded and the later steps still run.
  Drawing() {
    KrDbLayerTable* layers = nullptr;
    EXPECT_EQ(db.getLayerTable(layers, KrDb::kForWrite), Korv::eOk);
    auto* const record = new KrDbLayerTableRecord;
    record->setName(L"Walls");
    EXPECT_EQ(layers->add(layer, record), Korv::eOk);
    // Adding the record leaves it open, so it needs a close besides the table's; the locked-layer
    // test opens it for write later.
    record->close();
    layers->close();
    KrDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
    auto* const line = new KrDbEntity;
    line->setLayer(layer);
    EXPECT_EQ(space->appendKrDbEntity(entity, line), Korv::eOk);
    line->close();
    space->close();
  }
};

struct OpenCase {
  const char* name;
  // Empty when nothing is held, as in the erased cases.
  std::optional<KrDb::OpenMode> first;  // held while the second is asked
  KrDb::OpenMode second;
  bool erased;
  bool openErased;
  Korv::ErrorStatus expected;
};
// Test names show the case's name, not the bytes of the struct.
void PrintTo(OpenCase const& c, std::ostream* out) { *out << c.name; }

class OpenRules : public LedgerTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenRules, SecondOpenAnswersItsStatus) {
  OpenCase const& c = GetParam();
  Drawing d;
  if (c.erased) {
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, d.entity, KrDb::kForWrite), Korv::eOk);
    ASSERT_EQ(object->erase(), Korv::eOk);
    object->close();
  }
  KrDbObject* first = nullptr;
  if (c.first) {
    // Opens with openErased true, so only the second open is ever refused for an erased entity.
    ASSERT_EQ(krdbOpenObject(first, d.entity, *c.first, true), Korv::eOk);
  }
  KrDbObject* second = nullptr;
  EXPECT_EQ(krdbOpenObject(second, d.entity, c.second, c.openErased), c.expected) << c.name;
  EXPECT_EQ(second != nullptr, c.expected == Korv::eOk);
  // Both pointers name the one entity, yet each granted open needs its own close; a refused one
  // leaves a null pointer and nothing to close.
  if (second != nullptr) {
    EXPECT_EQ(second->close(), Korv::eOk);
  }
  if (first != nullptr) {
    EXPECT_EQ(first->close(), Korv::eOk);
  }
}

// A refusal names the mode already held, not the one asked for: a read asked during a write
// answers eWasOpenForWrite. Order counts too, as a read is granted during a notify but a write is
// not.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenRules,
    ::testing::Values(OpenCase{"read+read", KrDb::kForRead, KrDb::kForRead, false, false, Korv::eOk},
                      OpenCase{"read then write", KrDb::kForRead, KrDb::kForWrite, false, false, Korv::eWasOpenForRead},
                      OpenCase{"write then read", KrDb::kForWrite, KrDb::kForRead, false, false, Korv::eWasOpenForWrite},
                      OpenCase{"write+write", KrDb::kForWrite, KrDb::kForWrite, false, false, Korv::eWasOpenForWrite},
                      OpenCase{"notify then read", KrDb::kForNotify, KrDb::kForRead, false, false, Korv::eOk},
                      OpenCase{"notify then write", KrDb::kForNotify, KrDb::kForWrite, false, false,
                               Korv::eWasOpenForNotify},
                      OpenCase{"notify+notify", KrDb::kForNotify, KrDb::kForNotify, false, false,
                               Korv::eWasOpenForNotify},
                      OpenCase{"erased, not asked for", std::nullopt, KrDb::kForRead, true, false, Korv::eWasErased},
                      OpenCase{"erased, asked for", std::nullopt, KrDb::kForWrite, true, true, Korv::eOk}),
    [](::testing::TestParamInfo<OpenCase> const& param) {
      std::string name = param.param.name;
      for (char& ch : name) {
        // Test names may hold only letters, digits and underscores, so "read+read" becomes
        // "read_read". The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(LedgerTest, IdsThatNameNoObjectAndWrongClassesAreRefused) {
  KrDbObject* object = nullptr;
  EXPECT_EQ(krdbOpenObject(object, KrDbObjectId(), KrDb::kForRead), Korv::eNullObjectId);
  KrDbObjectId stale;
  {
    Drawing d;
    // Copied out so that the id outlives the database, which is destroyed at the end of this
    // block.
    stale = d.entity;
    EXPECT_TRUE(stale.isValid());
    EXPECT_EQ(stale.database(), &d.db);
    EXPECT_EQ(stale.objectClass(), KrDbEntity::desc());
    KrDbBlockReference* reference = nullptr;
    EXPECT_EQ(krdbOpenObject(reference, d.entity, KrDb::kForRead), Korv::eNotThatKindOfClass);
    EXPECT_EQ(reference, nullptr);
    KrDbEntity* entity = nullptr;
    ASSERT_EQ(krdbOpenObject(entity, d.entity, KrDb::kForRead), Korv::eOk);
    EXPECT_EQ(entity->layerId(), d.layer);
    EXPECT_EQ(entity->ownerId(), d.db.modelSpaceId());
    entity->close();
  }
  // The database is gone: its ids are stale, detected, never followed.
  EXPECT_FALSE(stale.isValid());
  EXPECT_TRUE(stale.isErased());
  EXPECT_EQ(stale.database(), nullptr);
  // A stale id answers differently from the null id above, which gives eNullObjectId.
  EXPECT_EQ(krdbOpenObject(object, stale, KrDb::kForRead), Korv::eUnknownObjectId);
}

TEST_F(LedgerTest, UpgradeDowngradeCloseAndLockedLayers) {
  Drawing d;
  KrDbObject* a = nullptr;
  KrDbObject* b = nullptr;
  ASSERT_EQ(krdbOpenObject(a, d.entity, KrDb::kForRead), Korv::eOk);
  ASSERT_EQ(krdbOpenObject(b, d.entity, KrDb::kForRead), Korv::eOk);
  // Two readers hold the entity, so the upgrade is refused and both read opens stand. Once the
  // other reader closes, the same call succeeds.
  EXPECT_EQ(a->upgradeOpen(), Korv::eWasOpenForRead);
  EXPECT_EQ(b->close(), Korv::eOk);
  EXPECT_EQ(a->upgradeOpen(), Korv::eOk);
  EXPECT_TRUE(a->isWriteEnabled());
  EXPECT_EQ(a->downgradeOpen(), Korv::eOk);
  EXPECT_FALSE(a->isWriteEnabled());
  EXPECT_TRUE(a->isReadEnabled());
  EXPECT_EQ(a->close(), Korv::eOk);
  // The database still owns the closed object, so the pointer can be used here to show that a
  // second close is refused.
  EXPECT_EQ(a->close(), Korv::eNotOpen);
  EXPECT_THROW(a->assertReadEnabled(), KrDbNotOpenError);

  KrDbLayerTableRecord* layer = nullptr;
  ASSERT_EQ(krdbOpenObject(layer, d.layer, KrDb::kForWrite), Korv::eOk);
  layer->setIsLocked(true);
  layer->close();
  // The lock stops a write open and an upgrade alike, but not a read. The refused upgrade leaves
  // the read open in place, to be closed at the end.
  EXPECT_EQ(krdbOpenObject(a, d.entity, KrDb::kForWrite), Korv::eOnLockedLayer);
  ASSERT_EQ(krdbOpenObject(a, d.entity, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(a->upgradeOpen(), Korv::eOnLockedLayer);
  a->close();
}

TEST(OpenObjectLedger, CountsOpenObjectsAndNamesThem) {
  Drawing d;
  // Counting from this baseline keeps objects left open elsewhere in the process out of the
  // result.
  std::size_t const before = Korv::Db::OpenObjectLedger::OpenCount();
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, d.entity, KrDb::kForWrite), Korv::eOk);
  EXPECT_EQ(Korv::Db::OpenObjectLedger::OpenCount(), before + 1);
  ::testing::AssertionResult const result = Korv::Testing::NothingOpen(before);
  EXPECT_FALSE(result);
  // For an entity with id 7 the message must contain "KrDbEntity 7: write".
  EXPECT_NE(std::string(result.message()).find("KrDbEntity " + std::to_string(d.entity.value()) + ": write"),
            std::string::npos)
      << result.message();
  object->close();
  EXPECT_TRUE(Korv::Testing::NothingOpen(before));
}

TEST_F(LedgerTest, NewObjectsAreWritableUntilAppendedAndAppendsLeaveThemOpen) {
  KrDbDatabase db;
  auto object = std::make_unique<KrDbDictionary>();
  EXPECT_TRUE(object->isWriteEnabled());
  EXPECT_EQ(object->close(), Korv::eNoDatabase);
  KrDbObjectId id;
  ASSERT_EQ(db.addKrDbObject(id, object.get()), Korv::eOk);
  // The database owns the object once the append succeeds, so the unique_ptr lets go only then; a
  // failed append returns above with the object still freed.
  KrDbDictionary* const owned = object.release();
  EXPECT_EQ(db.addKrDbObject(id, owned), Korv::eAlreadyInDb);
  EXPECT_TRUE(owned->isWriteEnabled());
  // The object was not counted while it had no database; the append left it open, and the refused
  // second append did not count it again.
  EXPECT_EQ(Korv::Db::OpenObjectLedger::OpenCount(), 1U);
  owned->close();
  EXPECT_EQ(KrDbDatabase::markObjectNonPersistent(id, true), Korv::eOk);
  EXPECT_TRUE(KrDbDatabase::isObjectNonPersistent(id));
}

TEST(HostServices, UrlTestAndHostBuffers) {
  KrDbHostApplicationServices const* const services = krdbHostApplicationServices();
  for (const wchar_t* url : {L"http://a/b.dwg", L"https://x", L"ftp://h/p", L"svn+ssh://h"}) {
    EXPECT_TRUE(services->isURL(url)) << Util::MakeNarrowString(std::wstring_view(url));
  }
  for (const wchar_t* path : {L"C:\\a.dwg", L"\\\\server\\share", L"a://", L"c://x", L"rel\\a", L"", L"1a://x"}) {
    EXPECT_FALSE(services->isURL(path)) << Util::MakeNarrowString(std::wstring_view(path));
  }
  EXPECT_FALSE(services->isURL(nullptr));
  wchar_t* const copy = krutNewString(L"key");
  EXPECT_STREQ(copy, L"key");
  krutDelBuffer(copy);
  krutDelBuffer(nullptr);
}

}  // namespace
