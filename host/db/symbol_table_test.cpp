/*
 * Checks how the block table and dictionaries of a drawing database answer as entries are added,
 * renamed, removed, erased and brought back by undo. The tests share a fixture whose helpers open
 * an object, act on it and close it again, so ids, not open pointers, carry results from one step
 * to the next. Names are deliberately looked up in another case than they were stored in. Several
 * tests also check refused calls, after which the new object still belongs to the caller.
 */
#include "host/db/symbol_table.h"

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/undo_controller.h"
#include "host/testing/no_open_objects.h"

namespace {

// GoogleTest builds a new fixture for each test, so the database starts without the blocks of the
// others.
class TablesTest : public Korv::Testing::LedgerTest {
 protected:
  // EXPECT is used rather than ASSERT because an ASSERT can only return from a void function, and
  // this one hands back the id. The id stays usable after block and table are closed.
  KrDbObjectId AddBlock(const wchar_t* name) {
    KrDbBlockTable* table = nullptr;
    EXPECT_EQ(db.getBlockTable(table, KrDb::kForWrite), Korv::eOk);
    auto* const block = new KrDbBlockTableRecord;
    block->setName(name);
    KrDbObjectId id;
    // Once added, the record is closed rather than deleted; a refused record is the caller's to
    // delete, as the duplicate in the first test is.
    EXPECT_EQ(table->add(id, block), Korv::eOk);
    block->close();
    table->close();
    return id;
  }
  // Appends a reference to `block` to the record `into`. When a refusal is expected, callers
  // ignore the returned id.
  KrDbObjectId Insert(KrDbObjectId into, KrDbObjectId block, Korv::ErrorStatus expected = Korv::eOk) {
    KrDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(krdbOpenObject(record, into, KrDb::kForWrite), Korv::eOk);
    auto* const reference = new KrDbBlockReference(block);
    KrDbObjectId id;
    EXPECT_EQ(record->appendKrDbEntity(id, reference), expected);
    // Ownership follows the outcome: an appended reference is closed, a refused one was never
    // taken over and must be deleted here.
    if (expected == Korv::eOk) {
      reference->close();
    } else {
      delete reference;
    }
    record->close();
    return id;
  }
  void Erase(KrDbObjectId id) {
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForWrite), Korv::eOk);
    object->erase();
    object->close();
  }
  // Collects names in walking order. Both flags go to newIterator() and again to each step(), so
  // that the start and the later moves agree on direction and on erased records.
  std::vector<std::wstring> Walk(bool atBeginning, bool skipErased) {
    KrDbBlockTable* table = nullptr;
    EXPECT_EQ(db.getBlockTable(table, KrDb::kForRead), Korv::eOk);
    KrDbBlockTableIterator* it = nullptr;
    EXPECT_EQ(table->newIterator(it, atBeginning, skipErased), Korv::eOk);
    std::vector<std::wstring> names;
    for (; !it->done(); it->step(atBeginning, skipErased)) {
      KrDbBlockTableRecord* record = nullptr;
      // The last argument lets an erased record be opened, which the walk with skipErased false
      // needs when it reaches one.
      EXPECT_EQ(it->getRecord(record, KrDb::kForRead, true), Korv::eOk);
      names.push_back(record->name());
      record->close();
    }
    delete it;
    table->close();
    return names;
  }

  KrDbDatabase db;
};

TEST_F(TablesTest, IteratorsStepOverErasedRecordsOrNot) {
  AddBlock(L"A");
  KrDbObjectId const b = AddBlock(L"B");
  AddBlock(L"C");
  Erase(b);
  // A new database already holds the two space records, so they come before the blocks added here;
  // the backward walk gives the exact reverse.
  EXPECT_EQ(Walk(true, true), (std::vector<std::wstring>{L"*Model_Space", L"*Paper_Space", L"A", L"C"}));
  EXPECT_EQ(Walk(true, false), (std::vector<std::wstring>{L"*Model_Space", L"*Paper_Space", L"A", L"B", L"C"}));
  EXPECT_EQ(Walk(false, true), (std::vector<std::wstring>{L"C", L"A", L"*Paper_Space", L"*Model_Space"}));

  // The erased name is free again; the erased record is found only when asked.
  KrDbObjectId const b2 = AddBlock(L"b");
  KrDbBlockTable* table = nullptr;
  ASSERT_EQ(db.getBlockTable(table, KrDb::kForWrite), Korv::eOk);
  KrDbObjectId found;
  // Two records now match "B" without regard to case, the erased "B" and the live "b"; the look-up
  // must answer the live one.
  EXPECT_EQ(table->getAt(L"B", found), Korv::eOk);
  EXPECT_EQ(found, b2);
  auto* const duplicate = new KrDbBlockTableRecord;
  duplicate->setName(L"A");
  EXPECT_EQ(table->add(duplicate), Korv::eDuplicateKey);
  // The characters of a name are checked even though this record is in no table.
  EXPECT_EQ(duplicate->setName(L"x*y"), Korv::eInvalidKey);
  delete duplicate;
  table->close();
}

// A table large enough to be indexed: look-ups follow every way a name or
// the list of records changes, with the host's case rule.
TEST_F(TablesTest, NameLookUpInALargeTableFollowsRenamesErasureAndUndo) {
  std::vector<KrDbObjectId> ids;
  // Block i is named with an accented e followed by i, so ids[17] belongs to number 17. The names
  // run from 0 to 39.
  for (int i = 0; i < 40; ++i) ids.push_back(AddBlock((L"Block\u00e9" + std::to_wstring(i)).c_str()));
  // Turns a failed look-up into a null id, so comparing with KrDbObjectId() below means "not
  // found".
  auto find = [&](const wchar_t* name, bool getErased = false) {
    KrDbBlockTable* table = nullptr;
    EXPECT_EQ(db.getBlockTable(table, KrDb::kForRead), Korv::eOk);
    KrDbObjectId id;
    Korv::ErrorStatus const status = table->getAt(name, id, getErased);
    table->close();
    return status == Korv::eOk ? id : KrDbObjectId();
  };
  auto rename = [&](KrDbObjectId id, const wchar_t* name) {
    KrDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(krdbOpenObject(record, id, KrDb::kForWrite), Korv::eOk);
    Korv::ErrorStatus const status = record->setName(name);
    record->close();
    return status;
  };
  EXPECT_EQ(find(L"BLOCK\u00c917"), ids[17]) << "case folded beyond ASCII";
  EXPECT_EQ(find(L"Block\u00e940"), KrDbObjectId());

  // Number 4 is held by ids[4], and differing only in case does not make the name free.
  EXPECT_EQ(rename(ids[3], L"BLOCK\u00c94"), Korv::eDuplicateKey);
  // The group holds just this rename, so one undo takes it back and leaves the 40 blocks in place.
  db.undoController()->beginUndoGroup();
  EXPECT_EQ(rename(ids[3], L"Renamed"), Korv::eOk);
  db.undoController()->endUndoGroup();
  EXPECT_EQ(find(L"renamed"), ids[3]);
  EXPECT_EQ(find(L"Block\u00e93"), KrDbObjectId());
  ASSERT_EQ(db.undoController()->undo(), Korv::eOk);
  EXPECT_EQ(find(L"renamed"), KrDbObjectId()) << "undo puts the old name back";
  EXPECT_EQ(find(L"Block\u00e93"), ids[3]);

  // An erased record gives way to a live one of its name, and is found
  // itself only when asked for.
  Erase(ids[5]);
  EXPECT_EQ(find(L"Block\u00e95"), KrDbObjectId());
  EXPECT_EQ(find(L"Block\u00e95", true), ids[5]);
  KrDbObjectId const again = AddBlock(L"block\u00e95");
  EXPECT_EQ(find(L"Block\u00e95"), again);
  EXPECT_EQ(find(L"Block\u00e95", true), again);
}

TEST_F(TablesTest, BlockReferencesDirectNestedAndErased) {
  KrDbObjectId const model = db.modelSpaceId();
  KrDbObjectId const site = AddBlock(L"Site");
  KrDbObjectId const wing = AddBlock(L"Wing");
  KrDbObjectId const direct = Insert(model, site);
  // Makes Wing contain Site, so the reference to Wing in model space shows Site indirectly.
  KrDbObjectId const inWing = Insert(wing, site);
  KrDbObjectId const wingRef = Insert(model, wing);
  KrDbObjectId const gone = Insert(model, site);
  Erase(gone);
  Insert(site, wing, Korv::eSelfReference);  // Wing holds Site already
  Insert(site, site, Korv::eSelfReference);

  KrDbBlockTableRecord* record = nullptr;
  ASSERT_EQ(krdbOpenObject(record, site, KrDb::kForRead), Korv::eOk);
  KrDbObjectIdArray ids;
  // With true, only references straight to Site are listed; with false, wingRef joins them because
  // Wing holds Site. Each call replaces the array's contents, so the same array can be reused.
  ASSERT_EQ(record->getBlockReferenceIds(ids, true), Korv::eOk);
  EXPECT_EQ(ids, (KrDbObjectIdArray{direct, inWing}));
  ASSERT_EQ(record->getBlockReferenceIds(ids, false), Korv::eOk);
  EXPECT_EQ(ids, (KrDbObjectIdArray{direct, inWing, wingRef}));
  ASSERT_EQ(record->getErasedBlockReferenceIds(ids), Korv::eOk);
  EXPECT_EQ(ids, (KrDbObjectIdArray{gone}));
  record->close();

  // An erased block makes its entities effectively erased.
  Erase(wing);
  // The reference's own erased flag is untouched; it counts as erased through its owner, Wing.
  EXPECT_FALSE(inWing.isErased());
  EXPECT_TRUE(inWing.isEffectivelyErased());
}

TEST_F(TablesTest, DictionariesKeepTheirOwnOrder) {
  KrDbDictionary* named = nullptr;
  ASSERT_EQ(db.getNamedObjectsDictionary(named, KrDb::kForWrite), Korv::eOk);
  std::vector<KrDbObjectId> ids;
  for (const wchar_t* key : {L"zeta", L"Alpha", L"mid"}) {
    auto* const entry = new KrDbDictionary;
    KrDbObjectId id;
    ASSERT_EQ(named->setAt(key, entry, id), Korv::eOk);
    entry->close();
    ids.push_back(id);
  }
  EXPECT_EQ(named->setName(L"ALPHA", L"first"), Korv::eOk);
  // "mid" is still in the dictionary, so "MID" collides with it.
  EXPECT_EQ(named->setName(L"first", L"MID"), Korv::eDuplicateKey);
  EXPECT_EQ(named->setName(L"none", L"x"), Korv::eKeyNotFound);
  // A key a drawing file cannot hold is refused: the drawing would save and
  // never read again.
  EXPECT_EQ(named->setName(L"first", L"fi\x01rst"), Korv::eInvalidKey);
  // The unique_ptr keeps the entry while it is refused; had it been accepted, release() below
  // would give it up to the dictionary and close it instead.
  auto rogue = std::make_unique<KrDbDictionary>();
  KrDbObjectId none;
  Korv::ErrorStatus const refused = named->setAt(L"tab\tkey", rogue.get(), none);
  EXPECT_EQ(refused, Korv::eInvalidKey);
  if (refused == Korv::eOk) rogue.release()->close();
  std::wstring key;
  // Asking by id shows that the rename changed the key and kept the entry's object.
  EXPECT_EQ(named->nameAt(ids[1], key), Korv::eOk);
  EXPECT_EQ(key, L"first");
  KrDbObjectId removed;
  EXPECT_EQ(named->remove(L"ZETA", removed), Korv::eOk);
  EXPECT_EQ(removed, ids[0]);
  EXPECT_TRUE(removed.isValid()) << "removed, not destroyed";
  named->close();
  // Of the three entries, "zeta" was removed and "mid" is now erased, so the walk below meets only
  // "first".
  Erase(ids[2]);

  ASSERT_EQ(db.getNamedObjectsDictionary(named, KrDb::kForRead), Korv::eOk);
  std::vector<std::wstring> keys;
  KrDbDictionaryIterator* const it = named->newIterator();
  for (; !it->done(); it->next()) keys.push_back(it->name());
  delete it;
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"first"})) << "erased entries are stepped over";
  EXPECT_TRUE(named->has(L"FIRST"));
  named->close();
}


// Small dictionaries are walked, large ones indexed: both answer alike,
// through adds, a rename and a removal that moves the entries after it.
TEST_F(TablesTest, DictionaryLookUpsAnswerAlikeAtAnySize) {
  for (int const count : {3, 40}) {
    SCOPED_TRACE(count);
    KrDbDictionary* named = nullptr;
    ASSERT_EQ(db.getNamedObjectsDictionary(named, KrDb::kForWrite), Korv::eOk);
    std::vector<KrDbObjectId> ids;
    // Both rounds use the same dictionary, so the count is part of the key: Key3_0 and Key40_0 do
    // not clash.
    auto key = [&](int i) { return L"Key" + std::to_wstring(count) + L"_" + std::to_wstring(i); };
    for (int i = 0; i < count; ++i) {
      auto* const entry = new KrDbDictionary;
      KrDbObjectId id;
      ASSERT_EQ(named->setAt(key(i).c_str(), entry, id), Korv::eOk);
      entry->close();
      ids.push_back(id);
    }
    KrDbObjectId removed;
    // Taking out entry 1 shifts those behind it, so the checks from 2 onwards would catch
    // positions that were not updated.
    ASSERT_EQ(named->remove(key(1).c_str(), removed), Korv::eOk);
    std::wstring const renamed = L"Renamed" + std::to_wstring(count);
    ASSERT_EQ(named->setName(key(2).c_str(), renamed.c_str()), Korv::eOk);
    for (int i = 0; i < count; ++i) {
      std::wstring const expected = i == 2 ? renamed : key(i);
      std::wstring folded = expected;
      // Key40_7 is looked up as KEY40_7, so a match depends on the case rule.
      for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towupper(c));
      KrDbObjectId found;
      EXPECT_EQ(named->getAt(folded.c_str(), found), i == 1 ? Korv::eKeyNotFound : Korv::eOk) << i;
      std::wstring name;
      EXPECT_EQ(named->nameAt(ids[static_cast<std::size_t>(i)], name), i == 1 ? Korv::eKeyNotFound : Korv::eOk);
      // The removed entry has neither a found id nor a name to compare.
      if (i == 1) continue;
      EXPECT_EQ(found, ids[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(name, expected);
      EXPECT_TRUE(named->has(ids[static_cast<std::size_t>(i)]));
    }
    EXPECT_FALSE(named->has(key(2).c_str())) << "the old name is gone";
    named->close();
    // Removal took the entry out of the dictionary but left the object, so it is erased
    // separately.
    Erase(removed);
  }
}

}  // namespace
