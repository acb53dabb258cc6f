/*
 * Exercises both block table ranges and the record accessors on one small host drawing. The
 * fixture keeps the block table open for each test, and the ledger of open objects shows how many
 * records a walk holds at once. Expected name lists follow table order, so they check the order of
 * the walk as well as its filtering.
 */
#include "xrefservice/references/block_table_iterator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/open_object_ledger.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Korv::Testing::AttachOptions;
using ZdxUtil::Detail::ScopedOpen;

// Supplies a host drawing with a plain block, an erased attachment and an unloaded one, so that
// each kind of record is met in a walk.
class BlockTableIteratorTest : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project()
        .Drawing("host.dwg")
        .Block(L"Plain")
        .Attach(L"Gone", L"gone.dwg", AttachOptions{.erased = true})
        .Attach(L"A", L"a.dwg", AttachOptions{.unloaded = true});
    host_ = &Open("host.dwg");
    KrDbBlockTable* table = nullptr;
    Korv::ErrorStatus const status = host_->getBlockTable(table, KrDb::kForRead);
    // Adopt takes over the table already opened by getBlockTable, so the fixture closes it through
    // table_.
    table_ = ScopedOpen<KrDbBlockTable>::Adopt(status, table);
    ASSERT_TRUE(table_);
  }
  void TearDown() override {
    // Closed ahead of the base teardown, the reverse of the order in SetUp.
    table_.reset();
    XrefProjectTest::TearDown();
  }
  template <typename Range>
  std::vector<std::wstring> NamesOf(Range const& range) {
    std::vector<std::wstring> names;
    for (auto it = range.begin(); it != range.end(); ++it) {
      // A question mark stands in for a record that did not open, because such an iterator must
      // not be dereferenced.
      names.push_back(it.errorStatus() == Korv::eOk ? ZdxUtil::BlockTableRecord::Name(&*it) : L"?");
      // The allowance of two covers the first record, which the range's own begin iterator still
      // holds, and the one the copy stands on.
      EXPECT_LE(Korv::Db::OpenObjectLedger::OpenCount(), open_ + 2) << "the table and the current record";
    }
    return names;
  }

  KrDbDatabase* host_ = nullptr;
  ScopedOpen<KrDbBlockTable> table_;
  std::size_t open_ = Korv::Db::OpenObjectLedger::OpenCount();
};

TEST_F(BlockTableIteratorTest, WalksTheRecordsInTableOrderOpeningOneAtATime) {
  // Taken again because the member's initial value dates from construction, before SetUp opened
  // the table.
  open_ = Korv::Db::OpenObjectLedger::OpenCount();
  using Names = std::vector<std::wstring>;
  EXPECT_EQ(NamesOf(krdb::ConstBlockTableIterator(*table_, true, false)),
            (Names{L"*Model_Space", L"*Paper_Space", L"Plain", L"A"}));
  // Erased records are stepped onto: opened when asked, else a failure the
  // walk goes past.
  EXPECT_EQ(NamesOf(krdb::ConstBlockTableIterator(*table_, false, true)),
            (Names{L"*Model_Space", L"*Paper_Space", L"Plain", L"Gone", L"A"}));
  EXPECT_EQ(NamesOf(krdb::ConstBlockTableIterator(*table_, false, false)),
            (Names{L"*Model_Space", L"*Paper_Space", L"Plain", L"?", L"A"}));

  krdb::ConstBlockTableIterator const range(*table_, true, false);
  EXPECT_EQ(&range.begin(), &range.begin()) << "made once and kept";
  // This copy shares its host iterator with range.begin(), so advancing it moves that one too;
  // end() has a host iterator of its own.
  auto it = range.begin();
  // Two steps from model space pass paper space and land on Plain.
  it.advance(2);
  EXPECT_EQ(ZdxUtil::BlockTableRecord::Name(&*it), L"Plain");
  it.advance(100);
  EXPECT_TRUE(it == range.end());
}

TEST_F(BlockTableIteratorTest, RecordsThatFailToOpenCompareEqualToEachOther) {
  // Model space open for read elsewhere: the write walk cannot open it.
  ScopedOpen<KrDbBlockTableRecord> const reader(host_->modelSpaceId(), KrDb::kForRead);
  krdb::MutableBlockTableIterator const first(*table_, true, false);
  krdb::MutableBlockTableIterator const second(*table_, true, false);
  // Reading can share model space with the reader above, so this walk gets the record the write
  // walks are refused.
  krdb::ConstBlockTableIterator const reading(*table_, true, false);
  EXPECT_EQ(first.begin().errorStatus(), Korv::eWasOpenForRead);
  EXPECT_TRUE(first.begin() == second.begin());
  EXPECT_EQ(reading.begin().errorStatus(), Korv::eOk);
  // Both orders are tried because equal() branches on the status of its left side: the failed
  // iterator takes one path, the opened one the other.
  EXPECT_FALSE(first.begin() == reading.begin());
  EXPECT_FALSE(reading.begin() == first.begin());
}

TEST_F(BlockTableIteratorTest, TheMutableWalkChangesRecordsAndUnloadedReferencesKeepTheirNames) {
  {
    // The enclosing scope ends the range, and with it the write opens it still holds, before the
    // names are looked up below.
    krdb::MutableBlockTableIterator const range(*table_, true, false);
    for (auto it = range.begin(); it != range.end(); ++it) {
      ASSERT_EQ(it.errorStatus(), Korv::eOk);
      KrDbBlockTableRecord& record = *it;
      // Skipping the layouts leaves just Plain and A to rename.
      if (record.isLayout()) continue;
      bool const unloaded = record.isUnloaded();
      // The bool becomes a digit in the name: Plain is asked to become Renamed0, and A, being
      // unloaded, refuses Renamed1.
      EXPECT_EQ(ZdxUtil::BlockTableRecord::SetName(record, L"Renamed" + std::to_wstring(unloaded)), !unloaded);
    }
  }
  EXPECT_FALSE(Block(*host_, L"Renamed0").isNull());
  EXPECT_FALSE(Block(*host_, L"A").isNull()) << "the unloaded reference is still A";
}

TEST_F(BlockTableIteratorTest, RecordAccessors) {
  namespace Btr = ZdxUtil::BlockTableRecord;
  KrDbObjectId const gone = Block(*host_, L"Gone");
  KrDbObjectId const a = Block(*host_, L"A");
  EXPECT_EQ(Btr::PathName(a), L"a.dwg");
  EXPECT_EQ(Btr::PathName(gone), L"") << "erased records are not opened";
  // The cast selects the pointer overload.
  EXPECT_EQ(Btr::PathName(static_cast<KrDbBlockTableRecord const*>(nullptr)), L"");
  EXPECT_EQ(Btr::Name(gone, false), L"");
  EXPECT_EQ(Btr::Name(gone, true), L"Gone");
  EXPECT_EQ(Btr::Status(a), KrDb::kUnloaded);
  EXPECT_EQ(Btr::Status(KrDbObjectId()), KrDb::kNotAnXref);
  {
    // The scope closes the record before PathName opens it again for read.
    ScopedOpen<KrDbBlockTableRecord> const record(Block(*host_, L"Plain"), KrDb::kForWrite);
    Btr::SetPathName(*record, L"plain.dwg");
  }
  EXPECT_EQ(Btr::PathName(Block(*host_, L"Plain")), L"plain.dwg");
}

}  // namespace
