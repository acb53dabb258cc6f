/*
 * Tests the request cache by running a counting request over records and checking how many were
 * computed and how many copied. Each fixture test opens a new document and reaches its cache
 * through CDocData; an AutoEnableRequestCache turns the cache on for its scope, and without one
 * the cache takes no records. Record ids are made up from numbers, which works because the
 * counting request opens no object. Later tests cover the per-document data that holds the cache:
 * its lifetime, copying, flags and undo mask.
 */
#include "xrefservice/request/request_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/platform/scratch_folder.h"
#include "xrefservice/testing/host_session.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/doc_data_manager.h"
#include "xrefservice/request/processor.h"

namespace {

using Attachment::FileData;
using Attachment::FileDataInfo;
using FileTypeEnum = Attachment::FileType::Enum;
using exkr_service::AutoEnableRequestCache;
using exkr_service::CDocData;

// A request that "computes" a record's display name, counting how often.
class CountingProcessor final : public Request::Processor {
 public:
  using Request::Processor::Processor;
  using Request::Processor::Process;
  virtual ~CountingProcessor() = default;

  void Process(std::vector<FileData>& records, int /*option*/) override {
    for (FileData& record : records) ProcessOne(record, &FileDataInfo::localStatusDone);
  }
  // The running number goes into the name, so a test can tell which computation a name came from:
  // the second call gives "computed 2".
  void Get(FileData& record) const override {
    ++gets;
    record.SetDisplayName(L"computed " + std::to_wstring(gets));
  }
  void Copy(FileData& target, FileData const& source) const override {
    ++copies;
    target.SetDisplayName(source.DisplayName());
  }

  // Mutable, since Get and Copy are const in the base and must still count.
  mutable int gets = 0;
  mutable int copies = 0;
};

FileData Record(std::uint64_t id, FileTypeEnum type) {
  FileData record{KrDbObjectId::fromValue(id)};
  record.SetFileType(type);
  return record;
}

class RequestCacheTest : public KrxTesting::HostTest {
 protected:
  void SetUp() override {
    KrxTesting::HostTest::SetUp();
    ASSERT_EQ(krDocManagerPtr()->newDocument(document_), Korv::eOk);
  }
  KrApDocument& Document() { return *document_; }
  exkr_service::RequestCache& Cache() { return CDocData::docData(Document()).Cache(); }

  KrApDocument* document_ = nullptr;
};

// Without an enabler ProcessOne goes straight to Get and sets no mark, so the second run computes
// again: 2 records times 2 runs gives 4.
TEST_F(RequestCacheTest, DisabledCacheComputesEveryTimeAndMarksNothing) {
  CountingProcessor processor{Request::Context(Document())};
  std::vector<FileData> records{Record(7, Attachment::FileType::Xref), Record(7, Attachment::FileType::Xref)};
  processor.Process(records, 0);
  processor.Process(records, 0);
  EXPECT_EQ(processor.gets, 4);
  EXPECT_EQ(processor.copies, 0);
  for (FileData const& record : records) EXPECT_FALSE(record.GetFileDataInfo().localStatusDone);
  EXPECT_TRUE(Cache().records().empty());
}

TEST_F(RequestCacheTest, EnabledCacheServesEachReferenceOnce) {
  AutoEnableRequestCache const enable(Document());
  CountingProcessor processor{Request::Context(Document())};
  // Same id, different types: one reference, one entry.
  std::vector<FileData> records{Record(7, Attachment::FileType::Xref), Record(7, Attachment::FileType::RasterImage),
                                Record(8, Attachment::FileType::Xref)};
  // The first record misses, is computed and stored. The second has id 7 too, so it finds that
  // entry and copies "computed 1" despite its other type. The third misses again: 2 computed, 1
  // copied, 2 entries.
  processor.Process(records, 0);
  EXPECT_EQ(processor.gets, 2);
  EXPECT_EQ(processor.copies, 1);
  EXPECT_EQ(records[0].DisplayName(), L"computed 1");
  EXPECT_EQ(records[1].DisplayName(), L"computed 1");
  EXPECT_EQ(records[2].DisplayName(), L"computed 2");
  for (FileData const& record : records) EXPECT_TRUE(record.GetFileDataInfo().localStatusDone);
  EXPECT_EQ(Cache().records().size(), 2u);

  // A record already served is left as it is.
  records[0].SetDisplayName(L"kept");
  // All three records are marked by now, so ProcessOne returns before it looks in the cache; a
  // copy would have put "computed 1" back over "kept".
  processor.Process(records, 0);
  EXPECT_EQ(records[0].DisplayName(), L"kept");
  EXPECT_EQ(processor.gets, 2);

  // A later request over fresh records of the same references copies.
  std::vector<FileData> again{Record(8, Attachment::FileType::Xref)};
  // A fresh record has no mark, but its reference is cached and marked, so the name is copied and
  // gets stays at 2.
  processor.Process(again, 0);
  EXPECT_EQ(again[0].DisplayName(), L"computed 2");
  EXPECT_EQ(processor.gets, 2);
}

TEST_F(RequestCacheTest, ACachedRecordNotYetServedByThisRequestIsComputedThere) {
  AutoEnableRequestCache const enable(Document(), {Record(9, Attachment::FileType::Xref)});
  CountingProcessor processor{Request::Context(Document())};
  std::vector<FileData> records{Record(9, Attachment::FileType::Xref)};
  processor.Process(records, 0);
  // The seeded entry has no mark, so Get runs on the cached record and Copy brings the result
  // over: 1 and 1. A plain miss would give 1 and 0.
  EXPECT_EQ(processor.gets, 1);
  EXPECT_EQ(processor.copies, 1);
  EXPECT_EQ(records[0].DisplayName(), L"computed 1");
  EXPECT_TRUE(Cache().records().begin()->second.GetFileDataInfo().localStatusDone);
}

// A record made from a path alone has a null id, so it takes the uncached way even with the cache
// on: 2 records times 2 runs gives 4. AddOrUpdateItem refuses it as well.
TEST_F(RequestCacheTest, RecordsWithoutAnIdAreNeverCached) {
  AutoEnableRequestCache const enable(Document());
  CountingProcessor processor{Request::Context(Document())};
  std::vector<FileData> records{FileData(L"C:\\a.dwg"), FileData(L"C:\\b.dwg")};
  records[0].SetFileType(Attachment::FileType::Xref);
  records[1].SetFileType(Attachment::FileType::Xref);
  processor.Process(records, 0);
  processor.Process(records, 0);
  EXPECT_EQ(processor.gets, 4);
  for (FileData const& record : records) EXPECT_FALSE(record.GetFileDataInfo().localStatusDone);
  exkr_service::RequestCache::AddOrUpdateItem(Document(), records[0]);
  EXPECT_TRUE(Cache().records().empty());
}

TEST_F(RequestCacheTest, ADatabaseContextUsesItsDocumentsCache) {
  AutoEnableRequestCache const enable(Document());
  // Built from the database, the context needs the document manager to find the document; the
  // entry then shows up in the same cache that Document() leads to.
  CountingProcessor processor{Request::Context(*Document().database())};
  std::vector<FileData> records{Record(7, Attachment::FileType::Xref)};
  processor.Process(records, 0);
  EXPECT_TRUE(records[0].GetFileDataInfo().localStatusDone);
  EXPECT_EQ(Cache().records().size(), 1u);
}

TEST_F(RequestCacheTest, NestedEnablersClearOnlyAtTheOutermostStartAndEnd) {
  // Names can be filled while the cache is off, unlike records, so this leftover shows whether the
  // first enabler clears.
  Cache().Names()[L"before"] = 1;
  EXPECT_FALSE(Cache().Enabled());
  exkr_service::RequestCache::AddOrUpdateItem(Document(), Record(1, Attachment::FileType::Xref));
  EXPECT_TRUE(Cache().records().empty()) << "a disabled cache takes nothing";
  {
    AutoEnableRequestCache const outer(Document());
    EXPECT_TRUE(Cache().Names().empty()) << "the first enabler starts from an empty cache";
    exkr_service::RequestCache::AddOrUpdateItem(Document(), Record(1, Attachment::FileType::Xref));
    Cache().Names()[L"outer"] = 2;
    {
      // With no records passed, an inner enabler raises the count to 2 and leaves the contents
      // alone.
      AutoEnableRequestCache const inner(Document());
      EXPECT_EQ(Cache().EnableCount(), 2);
      EXPECT_EQ(Cache().records().size(), 1u);
      EXPECT_EQ(Cache().Names().size(), 1u);
    }
    EXPECT_EQ(Cache().records().size(), 1u) << "an inner enabler's end keeps the cache";
    {
      // An inner enabler with records replaces what the outer one collected.
      FileData later = Record(3, Attachment::FileType::Xref);
      later.SetDisplayName(L"later");
      // Of the four records passed, the one without an id is dropped and the second with id 3
      // replaces the first, which leaves ids 2 and 3. The outer scope's record 1 and its names are
      // gone.
      AutoEnableRequestCache const inner(Document(), {Record(3, Attachment::FileType::Xref), FileData(L"C:\\x.dwg"),
                                                      Record(2, Attachment::FileType::RasterImage), later});
      auto const& records = Cache().records();
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records.begin()->first.KrdbObjectId().value(), 2u);
      EXPECT_EQ(records.rbegin()->second.DisplayName(), L"later");
      EXPECT_TRUE(Cache().Names().empty());
    }
    EXPECT_EQ(Cache().records().size(), 2u);
    EXPECT_TRUE(Cache().Enabled());
  }
  EXPECT_FALSE(Cache().Enabled());
  EXPECT_TRUE(Cache().records().empty()) << "the last enabler's end empties the cache";
}

// The differing types show that the id alone picks the entry: the second call finds it and assigns
// the whole record, type included, where Insert would have kept the first.
TEST_F(RequestCacheTest, AddOrUpdateReplacesTheEntryOfAnEqualIdentifier) {
  AutoEnableRequestCache const enable(Document());
  FileData first = Record(5, Attachment::FileType::Xref);
  first.SetDisplayName(L"first");
  FileData second = Record(5, Attachment::FileType::PdfUnderlay);
  second.SetDisplayName(L"second");
  exkr_service::RequestCache::AddOrUpdateItem(Document(), first);
  exkr_service::RequestCache::AddOrUpdateItem(Document(), second);
  ASSERT_EQ(Cache().records().size(), 1u);
  EXPECT_EQ(Cache().records().begin()->second.DisplayName(), L"second");
  EXPECT_EQ(Cache().records().begin()->second.FileType(), Attachment::FileType::PdfUnderlay);
}

TEST_F(RequestCacheTest, ADocumentsDataGoesWhenTheHostReportsItDestroyed) {
  KrApDocument* other = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(other), Korv::eOk);
  CDocData& mine = CDocData::docData(Document());
  mine.SetDocumentCheckSum(11);
  CDocData::docData(*other).SetDocumentCheckSum(22);
  EXPECT_EQ(mine.document(), &Document());
  CDocData const copy = mine;
  EXPECT_EQ(copy.document(), nullptr);
  EXPECT_EQ(copy.DocumentCheckSum(), 11);

  // Reactors that run between the two notifications still find the data.
  struct Watcher : KrApDocManagerReactor {
    void documentToBeDestroyed(KrApDocument* document) override {
      heldWhileGoing = CDocData::GetDocVars().FindData(document) != nullptr;
    }
    bool heldWhileGoing = false;
  } watcher;
  krDocManagerPtr()->addReactor(&watcher);
  auto& manager = CDocData::GetDocVars();
  // Taken after both documents got their data, so closing one must lower it by exactly 1.
  std::size_t const before = manager.DocumentCount();
  {
    AutoEnableRequestCache const enable(*other);  // outlives the document: its end must do nothing
    ASSERT_EQ(krDocManagerPtr()->closeDocument(other), Korv::eOk);
  }
  // Removed before the local watcher goes out of scope, so the manager is not left with a pointer
  // to it.
  krDocManagerPtr()->removeReactor(&watcher);
  EXPECT_TRUE(watcher.heldWhileGoing);
  EXPECT_EQ(manager.DocumentCount(), before - 1);
  EXPECT_EQ(CDocData::docData(Document()).DocumentCheckSum(), 11);
}

TEST_F(RequestCacheTest, ANewDocumentOfTheSameNameGetsDataOfItsOwn) {
  Korv::Platform::Testing::ScratchFolder const scratch;
  std::wstring const file = scratch.Host(L"same.dwg");
  ASSERT_EQ(Document().database()->saveAs(file.c_str()), Korv::eOk);

  // Opens and closes the same file three times. The sums 100, 101 and 102 are non-zero, so data
  // kept from the round before would fail the check for 0.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    KrApDocument* opened = nullptr;
    ASSERT_EQ(krDocManagerPtr()->openDocument(file.c_str(), opened), Korv::eOk);
    CDocData& data = CDocData::docData(*opened);
    EXPECT_EQ(data.DocumentCheckSum(), 0) << "data of the earlier document of that name";
    EXPECT_TRUE(data.Flag(CDocData::kFlagTermXrefMapEmpty));
    data.SetDocumentCheckSum(100 + round);
    data.SetFlag(CDocData::kFlagRefEdit, true);
    ASSERT_EQ(krDocManagerPtr()->closeDocument(opened), Korv::eOk);
  }
}

TEST(CDocDataTest, FlagsAndUndoMask) {
  CDocData data;
  // Flag numbers run from 1 to kFlagCount, and new data has just one of them set; 0 and 9 both lie
  // outside and throw.
  for (int number = 1; number <= CDocData::kFlagCount; ++number) {
    EXPECT_EQ(data.Flag(number), number == CDocData::kFlagTermXrefMapEmpty) << number;
  }
  EXPECT_THROW(data.Flag(0), std::out_of_range);
  EXPECT_THROW(data.SetFlag(9, true), std::out_of_range);

  struct Case {
    std::int32_t mask;
    bool erased, refresh, toggle;
    std::int32_t afterToggle;
  };
  Case const cases[] = {
      {0, false, false, false, 0}, {1, true, false, false, 1}, {2, false, true, false, 2},
      {4, false, true, true, 0},   {7, true, true, true, 3},
  };
  // Mask 7 makes all three answers true, and the toggle takes off 4, leaving 3. Mask 4 alone also
  // counts as a refresh and drops to 0; 1 and 2 come through unchanged.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.mask);
    data.SetUndoSetupMask(c.mask);
    EXPECT_EQ(data.IsUndoSetupCustomObjErased(), c.erased);
    EXPECT_EQ(data.IsUndoSetupRefreshRequired(), c.refresh);
    EXPECT_EQ(data.IsUndoSetupToggleRefreshRequired(), c.toggle);
    data.UndoSetupToggleRefresh();
    EXPECT_EQ(data.GetUndoSetupMask(), c.afterToggle);
  }
}

}  // namespace
