/*
 * Tests the direct and nested children requests on small projects of drawings that attach one
 * another, together with the graph cache they share. A test declares the drawings, opens the host
 * drawing and compares the records by file name or object id. The cache tests watch the address of
 * the graph kept in the document's data: the same address means that it was reused, null that it
 * was dropped. Further tests drive the nested walk through cycles and through a lattice of shared
 * drawings. The last one checks, without a host drawing, the sorting that removes duplicate
 * records.
 */
#include "xrefservice/request/korvan_children.h"

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_settings.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/korvan_nested_children.h"
#include "xrefservice/request/korvan_reload.h"
#include "xrefservice/request/korvan_status.h"
#include "xrefservice/request/most_recent.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;

class ChildrenTest : public KrxTesting::XrefProjectTest {
 protected:
  std::vector<std::wstring> ModulePath() const override {
    return {KrxTesting::HostFolder(KORV_MECHANICAL_FIXTURE_DIR)};
  }
  KrApDocument& DocumentOf(KrDbDatabase const& database) { return *krDocManagerPtr()->document(&database); }
  // The file names of the records, in order.
  static std::vector<std::wstring> Files(std::vector<FileData> const& records) {
    // Keeps order and duplicates, so that a caller can tell a file listed twice from one listed
    // once.
    std::vector<std::wstring> files;
    for (FileData const& record : records) files.push_back(Util::Path::GetFileName(record.FullFileName()));
    return files;
  }
  static std::vector<KrDbObjectId> Ids(std::vector<FileData> const& records) {
    std::vector<KrDbObjectId> ids;
    for (FileData const& record : records) ids.push_back(record.KrdbObjectId());
    return ids;
  }
};

// host -> A, B, Gone; A -> S; B -> S; S -> T.
TEST_F(ChildrenTest, DirectChildrenPerParentAndEachSharedDrawingOnceWhenNested) {
  // gone.dwg is attached but never declared, so it stands for a file that cannot be found.
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg").Attach(L"Gone", L"gone.dwg");
  Project().Drawing("a.dwg").Attach(L"S", L"s.dwg");
  Project().Drawing("b.dwg").Attach(L"S", L"s.dwg");
  Project().Drawing("s.dwg").Attach(L"T", L"t.dwg");
  Project().Drawing("t.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocument& document = DocumentOf(host);

  std::vector<FileData> const top = Request::KorvanChildren(document);
  ASSERT_EQ(Ids(top), (std::vector<KrDbObjectId>{Block(host, L"A"), Block(host, L"B"), Block(host, L"Gone")}));
  for (FileData const& record : top) EXPECT_EQ(record.FileType(), FileType::Xref);
  EXPECT_EQ(top[0].FileDataStatus(), Coffra::FileDataStatus::Loaded);
  EXPECT_EQ(top[2].FileDataStatus(), Coffra::FileDataStatus::NotFound);
  EXPECT_EQ(Ids(Request::KorvanChildren(host)), Ids(top));

  // Carries an id and nothing else; the name and type checked below can come just from the
  // request.
  FileData a(Block(host, L"A"));
  std::vector<FileData> const belowA = Request::KorvanChildren(a, host);
  EXPECT_EQ(a.FileType(), FileType::Xref) << "the parent is filled";
  EXPECT_EQ(Util::Path::GetFileName(a.FullFileName()), L"a.dwg");
  FileData b(Block(host, L"B"));
  std::vector<FileData> const belowB = Request::KorvanChildren(b, host);
  ASSERT_EQ(belowA.size(), 1u);
  ASSERT_EQ(belowB.size(), 1u);
  EXPECT_EQ(belowA[0].KrdbObjectId(), belowB[0].KrdbObjectId()) << "one drawing, listed under both parents";

  std::vector<std::wstring> const nested = Files(Request::KorvanNestedChildren(document));
  // A multiset, because s.dwg is reached through both A and B: a walk that listed it twice would
  // give two entries, which a set would hide.
  EXPECT_EQ(std::multiset<std::wstring>(nested.begin(), nested.end()), (std::multiset<std::wstring>{L"a.dwg", L"b.dwg", L"gone.dwg", L"s.dwg", L"t.dwg"}));
  // Copied out of the const result because the request fills the parent it is given.
  FileData s = belowA[0];
  EXPECT_EQ(Files(Request::KorvanNestedChildren(s, document)), std::vector<std::wstring>{L"t.dwg"});

  FileData own = FileData::kActiveDwg;
  EXPECT_EQ(Ids(Request::KorvanChildren(own, host)), Ids(top));
  // The host defines no image for this path, so the record is typed Other by its extension and has
  // no node.
  FileData image{std::wstring(L"Z:\\p\\photo.png")};
  EXPECT_TRUE(Request::KorvanChildren(image, host).empty()) << "only drawings have children";
  // No document shows this database, so the request ends before it looks for a graph.
  KrDbDatabase const detached(false, true);
  EXPECT_TRUE(Request::KorvanChildren(detached).empty());
}

TEST_F(ChildrenTest, TheGraphIsBuiltOncePerDocumentUntilTheCacheIsCleared) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrApDocument& document = DocumentOf(Open("host.dwg"));
  exkr_service::RequestCache const& cache = exkr_service::CDocData::docData(document).Cache();
  Request::KorvanChildren(document);
  KrDbXrefGraph const* const first = cache.Graph().get();
  ASSERT_NE(first, nullptr);
  Request::KorvanNestedChildren(document);
  EXPECT_EQ(cache.Graph().get(), first) << "no enabler: kept until one starts";
  {
    // Starting the enabler drops the graph kept before it, and its end drops the one built inside.
    // In between, the three requests must share one graph.
    exkr_service::AutoEnableRequestCache const enabled(document);
    EXPECT_EQ(cache.Graph(), nullptr);
    Request::KorvanChildren(document);
    KrDbXrefGraph const* const built = cache.Graph().get();
    Request::KorvanChildren(document);
    Request::KorvanNestedChildren(document);
    EXPECT_EQ(cache.Graph().get(), built);
  }
  EXPECT_EQ(cache.Graph(), nullptr);
}

// One report (the add-in's requests inside one enabler): the status
// requests build a graph of their own and leave the one the children
// requests keep as it is. Reloading an attached drawing makes a new
// database of it, so the kept graph goes, and the requests after it see the
// drawing as reloaded.
TEST_F(ChildrenTest, TheKeptGraphLastsThroughAReportUntilAnAttachedDrawingIsReloaded) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("b.dwg");
  Project().Drawing("c.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocument& document = DocumentOf(host);
  exkr_service::RequestCache const& cache = exkr_service::CDocData::docData(document).Cache();
  auto names = [](std::vector<FileData> const& records) {
    std::set<std::wstring> files;
    for (FileData const& record : records) files.insert(Util::Path::GetFileName(record.FullFileName()));
    return files;
  };

  // Lives to the end of the test, so the null graph after the reload is the reload's doing and not
  // that of an enabler ending.
  exkr_service::AutoEnableRequestCache const enabled(document);
  std::vector<FileData> records = Request::KorvanNestedChildren(document);
  EXPECT_EQ(names(records), (std::set<std::wstring>{L"a.dwg", L"b.dwg"}));
  KrDbXrefGraph const* const kept = cache.Graph().get();
  ASSERT_NE(kept, nullptr);
  Request::KorvanStatus(document, records, 0);
  Request::MostRecent(nullptr, document, records, true);
  EXPECT_EQ(cache.Graph().get(), kept) << "the report's other requests leave the kept graph as it is";
  for (FileData const& record : records) EXPECT_EQ(record.FileDataStatus(), Coffra::FileDataStatus::Loaded);

  // a.dwg now attaches c.dwg instead of b.dwg.
  Project().Drawing("a.dwg") = {};
  // The declaration was emptied first, because Attach adds to what is there and b.dwg would
  // otherwise stay attached.
  Project().Drawing("a.dwg").Attach(L"C", L"c.dwg");
  // Puts the new a.dwg on disk while the host is still open with the old one loaded, so that the
  // reload below has something different to read.
  Project().WriteOne("a.dwg");
  FileData a = records.front();
  ASSERT_EQ(Util::Path::GetFileName(a.FullFileName()), L"a.dwg");
  Request::KorvanReload(nullptr, document, a, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(cache.Graph(), nullptr);

  std::vector<FileData> after = Request::KorvanNestedChildren(document);
  EXPECT_EQ(names(after), (std::set<std::wstring>{L"a.dwg", L"c.dwg"}));
  Request::KorvanStatus(document, after, 0);
  for (FileData const& record : after) EXPECT_EQ(record.FileDataStatus(), Coffra::FileDataStatus::Loaded);
}

// With no enabler the kept graph serves every children request, until the
// host changes its references: after an unload the drawing's database is
// gone, and the graph built before would still name it.
TEST_F(ChildrenTest, TheKeptGraphGoesWhenTheHostChangesItsReferences) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("b.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocument& document = DocumentOf(host);
  exkr_service::RequestCache const& cache = exkr_service::CDocData::docData(document).Cache();
  std::vector<FileData> const records = Request::KorvanNestedChildren(document);
  ASSERT_EQ(Files(records), (std::vector<std::wstring>{L"a.dwg", L"b.dwg"}));
  ASSERT_NE(cache.Graph(), nullptr);

  // No enabler exists in this test, so it is the unload itself that must empty the cache.
  ASSERT_EQ(ZdxUtil::Xref::Unload(host, records.front()), Korv::eOk);
  EXPECT_EQ(cache.Graph(), nullptr);
  std::vector<FileData> const after = Request::KorvanNestedChildren(document);
  // b.dwg hung below a.dwg alone and goes with its database, while a.dwg is still attached by the
  // host and is listed as unloaded.
  ASSERT_EQ(Files(after), (std::vector<std::wstring>{L"a.dwg"}));
  EXPECT_EQ(after.front().FileDataStatus(), Coffra::FileDataStatus::Unloaded);
}

// host -> A -> host: the drawing that attaches its host; with the host's
// builder the cycle is broken, through the mechanical vertical's graph it
// is kept. Either way the walk ends and the host is not among its own
// dependencies.
TEST_F(ChildrenTest, ADrawingThatAttachesItsHostEndsTheWalkWithBothBuilders) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg").Attach(L"B", L"b.dwg").Attach(L"Host", L"host.dwg");
  // Adds a second cycle, a to b and back to a, beside the one through the host.
  Project().Drawing("b.dwg").Attach(L"A", L"a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocument& document = DocumentOf(host);
  std::vector<std::wstring> const hostBuilt = Files(Request::KorvanNestedChildren(document));
  EXPECT_EQ(std::set<std::wstring>(hostBuilt.begin(), hostBuilt.end()), (std::set<std::wstring>{L"a.dwg", L"b.dwg"}));

  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  // Without it the nested request would reuse the graph kept from the first walk, built before the
  // modules were loaded, and the second half would test the host's builder again.
  exkr_service::AutoEnableRequestCache const fresh(document);  // a graph of the vertical's
  std::vector<FileData> const nested = Request::KorvanNestedChildren(document);
  KrDbXrefGraph const& graph = *exkr_service::CDocData::docData(document).Cache().Graph();
  KrDbXrefGraphNode const* const a = graph.xrefNode(Block(host, L"A"));
  ASSERT_NE(a, nullptr);
  // The two edges into a.dwg come from the host and from b.dwg. Were the edge back from b.dwg cut,
  // one would be left, so the count also shows which builder made the graph.
  EXPECT_EQ(a->numIn(), 2) << "the vertical's graph keeps the edge from b.dwg back to a.dwg";
  std::vector<std::wstring> const files = Files(nested);
  std::multiset<std::wstring> const once(files.begin(), files.end());
  EXPECT_EQ(once.count(L"a.dwg"), 1u);
  EXPECT_EQ(once.count(L"b.dwg"), 1u);
  EXPECT_EQ(once.count(L"host.dwg"), 0u);
  for (FileData const& record : nested) EXPECT_NE(record.FileType(), FileType::ActiveDwg);
}

// Level i holds drawings a_i and b_i, each attaching both of level i + 1:
// 2^40 routes through 80 drawings.
TEST_F(ChildrenTest, ALatticeOfFortyLevelsIsWalkedOncePerDrawing) {
  constexpr int kLevels = 40;
  // The drawings nest 40 deep below the host; the limit is raised to 42 so that it does not cut
  // the lattice short.
  Korv::Xref::Settings::Instance().SetMaxNestingDepth(kLevels + 2);
  auto name = [](int level, char side) { return std::string(1, side) + std::to_string(level) + ".dwg"; };
  auto wide = [&](int level, char side) { return Util::MakeWideString(name(level, side)); };
  Project().Drawing("host.dwg").Attach(L"a0", wide(0, 'a')).Attach(L"b0", wide(0, 'b'));
  for (int level = 0; level < kLevels; ++level) {
    for (char const side : {'a', 'b'}) {
      auto& drawing = Project().Drawing(name(level, side));
      // The block names a and b repeat from drawing to drawing, but the files differ by level:
      // a0.dwg and b0.dwg both attach a1.dwg and b1.dwg. Level 39 attaches nothing, which ends the
      // lattice.
      if (level + 1 < kLevels) drawing.Attach(L"a", wide(level + 1, 'a')).Attach(L"b", wide(level + 1, 'b'));
    }
  }
  KrApDocument& document = DocumentOf(Open("host.dwg"));
  auto const start = std::chrono::steady_clock::now();
  std::vector<FileData> const nested = Request::KorvanNestedChildren(document);
  // The bound is loose for 80 expansions, yet no walk along the separate routes could meet it:
  // 2^40 is about 1.1 trillion.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  std::vector<std::wstring> const files = Files(nested);
  std::set<std::wstring> const distinct(files.begin(), files.end());
  EXPECT_EQ(nested.size(), 2u * kLevels);
  // Both counts are 80: the first rules out extra records, the second rules out one drawing listed
  // twice in place of another that is missing.
  EXPECT_EQ(distinct.size(), 2u * kLevels);
  EXPECT_TRUE(distinct.count(wide(kLevels - 1, 'b')));
}

TEST(SortUniqueByIdentifier, SortsIdsAndKeepsRecordsWithoutIdsApart) {
  auto record = [](std::uint64_t id, FileType::Enum type, std::wstring name) {
    // An id of 0 stands for the null id here, for records known by name and type alone.
    FileData data(id == 0 ? KrDbObjectId() : KrDbObjectId::fromValue(id));
    data.SetFullFileName(std::move(name));
    data.SetFileType(type);
    return data;
  };
  // Of two records of one id the first found stays. With one order over
  // all of them, the null-id Xref record would count as equal to id 3 (same
  // type value) and vanish, and the sort's outcome would hang on the order
  // of the input.
  std::vector<FileData> records{record(5, FileType::RasterImage, L"Z:\\i.png"),
                                record(0, FileType::Xref, L"Z:\\n.dwg"),
                                record(3, FileType::Xref, L"Z:\\x.dwg"),
                                record(5, FileType::RasterImage, L"Z:\\later.png"),
                                record(0, FileType::Other, L"Z:\\o.txt"),
                                record(0, FileType::Xref, L"Z:\\N.DWG"),
                                record(1, FileType::PdfUnderlay, L"Z:\\u.pdf")};
  // By id come 1 (u.pdf), 3 (x.dwg) and 5 (i.png; later.png is dropped as its duplicate). The
  // records without an id follow: n.dwg, which absorbs N.DWG since the case of a name does not
  // count, and o.txt. Seven records thus become five.
  Request::SortUniqueByIdentifier(records);
  std::vector<std::wstring> names;
  for (FileData const& r : records) names.push_back(r.FullFileName());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Z:\\u.pdf", L"Z:\\x.dwg", L"Z:\\i.png", L"Z:\\n.dwg", L"Z:\\o.txt"}));
}

}  // namespace
