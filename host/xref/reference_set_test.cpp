/*
 * Checks what a host database makes of its references when it reads a drawing: the file each one
 * finds, the status it gets, the database it loads and when that database goes. A test describes
 * drawings in the project builder, writes them and reads one as the host; settings, broken files
 * and links have to be in place before that read, because it resolves the references. Afterwards
 * the block records are asked, and going from a record to its database and on to the records in
 * there walks down the nesting.
 */
#include "host/xref/reference_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object.h"
#include "host/db/object_reactor.h"
#include "host/db/object_table.h"
#include "host/testing/no_open_objects.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_settings.h"

namespace {

using Korv::Testing::AttachOptions;
using Korv::Testing::ProjectBuilder;

// The record of block `name` in `database` (read without opening).
KrDbBlockTableRecord const* Record(KrDbDatabase const& database, std::wstring const& name) {
  KrDbBlockTable* table = nullptr;
  if (database.getBlockTable(table, KrDb::kForRead) != Korv::eOk) return nullptr;
  KrDbObjectId id;
  // The status of getAt is not looked at: an id that names no block makes the open below fail, and
  // that is what yields null.
  table->getAt(name.c_str(), id);
  table->close();
  KrDbBlockTableRecord* record = nullptr;
  if (krdbOpenObject(record, id, KrDb::kForRead) != Korv::eOk) return nullptr;
  // Closed before it is returned, so callers only ask the record questions. The pointer must not
  // be kept across another read into the same database, which replaces the records.
  record->close();
  return record;
}

class ReferenceLoading : public Korv::Testing::LedgerTest {
 protected:
  // Writes the drawings described so far, then reads one into host_. Files put there by hand are
  // not in the builder and stay as they are. A failed read is noted with EXPECT, since ASSERT
  // cannot return from a function that has a result.
  KrDbDatabase& Open(std::string const& relative) {
    project_.Write();
    EXPECT_EQ(host_.readDwgFile(project_.Host(relative).c_str()), Korv::eOk) << Util::MakeNarrowString(host_.lastFileError());
    return host_;
  }
  // A null `in` stands for host_, because a default argument cannot name a member.
  KrDbBlockTableRecord const& Ref(std::wstring const& name, KrDbDatabase const* in = nullptr) {
    auto const* record = Record(in == nullptr ? host_ : *in, name);
    EXPECT_NE(record, nullptr) << Util::MakeNarrowString(name);
    return *record;
  }
  // Declared before host_, so it is destroyed after it: the host drops its references while the
  // folder and the changed settings are still there.
  ProjectBuilder project_;
  KrDbDatabase host_{false};
};

TEST_F(ReferenceLoading, SearchRulesFindTheFileAndKeepWhereItWasFound) {
  // Saved paths of every kind, and a moved file found in the host's folder
  // or on the reference search path.
  project_.Drawing("plan/plan.dwg")
      .Attach(L"Rel", L"..\\site\\site.dwg")
      .Attach(L"Abs", project_.Host("abs/abs.dwg"))
      .Attach(L"RootRel", project_.Host("rootrel.dwg").substr(2))  // "\tmp\...\rootrel.dwg"
      .Attach(L"Moved", L"gone\\moved.dwg")
      .Attach(L"OnPath", L"nowhere\\lib.dwg")
      .Attach(L"Share", L"\\\\server\\share\\x.dwg")
      .Attach(L"Url", L"https://example.org/x.dwg");
  // moved.dwg lies beside the host and lib.dwg in library/, not where their saved paths point, so
  // only the file name can lead to them. Share and Url get no file at all.
  for (char const* drawing : {"site/site.dwg", "abs/abs.dwg", "rootrel.dwg", "plan/moved.dwg", "library/lib.dwg"}) {
    project_.Drawing(drawing);
  }
  // Set before Open, as the search runs during the read; the builder's destructor puts the old
  // settings back.
  Korv::Xref::Settings::Instance().SetSearchPath({project_.Host("library")});
  Open("plan/plan.dwg");
  struct Case {
    const wchar_t* block;
    KrDb::XrefStatus status;
    std::string foundAt;
  };
  for (Case const& c : {Case{L"Rel", KrDb::kResolved, "plan\\..\\site\\site.dwg"}, Case{L"Abs", KrDb::kResolved, "abs\\abs.dwg"},
                        Case{L"RootRel", KrDb::kResolved, "rootrel.dwg"}, Case{L"Moved", KrDb::kResolved, "plan\\moved.dwg"},
                        Case{L"OnPath", KrDb::kResolved, "library\\lib.dwg"},
                        Case{L"Share", KrDb::kFileNotFound, ""}, Case{L"Url", KrDb::kFileNotFound, ""}}) {
    SCOPED_TRACE(Util::MakeNarrowString(c.block));
    KrDbBlockTableRecord const& record = Ref(c.block);
    EXPECT_EQ(record.xrefStatus(), c.status);
    // A reference that was not found has no database even when asked with true, and so no path to
    // compare.
    if (c.status != KrDb::kResolved) {
      EXPECT_EQ(record.xrefDatabase(true), nullptr);
      continue;
    }
    KrDbDatabase const* const loaded = record.xrefDatabase();
    ASSERT_NE(loaded, nullptr);
    std::wstring expected = project_.Host(c.foundAt);
    // The path reported has its ".." resolved, while Host() only swaps the slashes: for Rel it
    // would give plan\..\site\site.dwg, where site\site.dwg is expected.
    if (c.foundAt.starts_with("plan\\..")) expected = project_.Host("site/site.dwg");
    EXPECT_EQ(std::wstring(krdbOriginalXrefFullPathFor(loaded)), expected);
    EXPECT_TRUE(loaded->hasNoDocument());
    // The loaded database points back both ways: to the block that stands for it and to the host
    // it was loaded for.
    EXPECT_EQ(loaded->xrefBlockId(), record.objectId());
    EXPECT_EQ(loaded->xrefHostDatabase(), &host_);
  }
  // Loading references must not make the host count as modified.
  EXPECT_EQ(host_.dbmod(), 0);
}

TEST_F(ReferenceLoading, StatusesFollowWhatHappened) {
  project_.Drawing("host.dwg")
      .Attach(L"Good", L"good.dwg")
      .Attach(L"Unloaded", L"good2.dwg", {.unloaded = true})
      .Attach(L"NoInstance", L"good3.dwg", {.instances = 0})
      .Attach(L"InErasedBlock", L"good4.dwg", {.instances = 0, .heldInstances = 2, .holderErased = true})
      .Attach(L"InBlock", L"good5.dwg", {.instances = 0, .heldInstances = 1})
      .Attach(L"Missing", L"missing.dwg")
      .Attach(L"NotJson", L"bad/notjson.dwg")
      .Attach(L"Truncated", L"bad/truncated.dwg")
      .Attach(L"Version", L"bad/version.dwg")
      .Attach(L"Folder", L"folder.dwg")
      .Attach(L"BadChars", L"a<b>|c.dwg")
      .Attach(L"LongName", std::wstring(300, L'n') + L".dwg")
      .Attach(L"Url", L"https://example.com/x.dwg");
  // good2, good3 and good4 exist too, so the statuses of their references come from how the host
  // holds them and not from an absent file.
  for (char const* d : {"good.dwg", "good2.dwg", "good3.dwg", "good4.dwg", "good5.dwg"}) project_.Drawing(d);
  project_.Write();
  // Drawing() returns the builder made above, so this is the text good.dwg was written with; half
  // of it is JSON that breaks off in the middle.
  std::string const whole = project_.Drawing("good.dwg").Text();
  project_.WriteText("bad/notjson.dwg", "this is not a drawing");
  project_.WriteText("bad/truncated.dwg", whole.substr(0, whole.size() / 2));
  // Well-formed and with the right format name, so that only the version, 99 where the builder
  // writes 1, can be the reason for the refusal.
  project_.WriteText("bad/version.dwg", "{\"format\": \"korv-drawing\", \"version\": 99, \"layers\": [], \"blocks\": []}");
  project_.MakeFolder("folder.dwg");
  Open("host.dwg");
  struct Case {
    const wchar_t* block;
    KrDb::XrefStatus status;
    Korv::ErrorStatus substatus;
  };
  KrDbXrefGraph graph;
  // The record tells only the status; the reason behind it is read from the graph's node for the
  // same block.
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph), Korv::eOk);
  // kFileNotFound means that no file was reached, kUnresolved that something was there but could
  // not be read as a drawing. Instances count only through a holder that is not erased: two in an
  // erased block leave InErasedBlock unreferenced, one in a live block is enough for InBlock.
  for (Case const& c : {Case{L"Good", KrDb::kResolved, Korv::eOk}, Case{L"Unloaded", KrDb::kUnloaded, Korv::eOk},
                        Case{L"NoInstance", KrDb::kUnreferenced, Korv::eOk},
                        Case{L"InErasedBlock", KrDb::kUnreferenced, Korv::eOk},
                        Case{L"InBlock", KrDb::kResolved, Korv::eOk},
                        Case{L"Missing", KrDb::kFileNotFound, Korv::eDrawingFileNotFound},
                        Case{L"NotJson", KrDb::kUnresolved, Korv::eDrawingFileNotADrawing},
                        Case{L"Truncated", KrDb::kUnresolved, Korv::eDrawingFileNotADrawing},
                        Case{L"Version", KrDb::kUnresolved, Korv::eDrawingFileVersion},
                        Case{L"Folder", KrDb::kUnresolved, Korv::eDrawingFileUnreadable},
                        Case{L"BadChars", KrDb::kFileNotFound, Korv::Xref::eXrefBadPath},
                        Case{L"LongName", KrDb::kFileNotFound, Korv::eDrawingFileNotFound},
                        Case{L"Url", KrDb::kFileNotFound, Korv::eDrawingFileNotFound}}) {
    SCOPED_TRACE(Util::MakeNarrowString(c.block));
    KrDbBlockTableRecord const& record = Ref(c.block);
    EXPECT_EQ(record.xrefStatus(), c.status);
    EXPECT_EQ(record.xrefDatabase(true) != nullptr, c.status == KrDb::kResolved);
    KrDbXrefGraphNode const* const node = graph.xrefNode(record.objectId());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->xrefStatus(), c.status);
    EXPECT_EQ(node->xrefReadSubstatus(), c.substatus);
  }
  // good.dwg and good5.dwg, the two resolved references; a file that failed to load leaves no
  // database behind.
  EXPECT_EQ(Korv::Xref::ReferencesOf(host_).Databases().size(), 2u);
}

TEST_F(ReferenceLoading, NestedSharedCyclicAndNestedOverlays) {
  // host -> A -> C, host -> B -> C (shared), C -> A (a cycle through A),
  // A overlays O (not loaded: nested overlay), host overlays O (loaded).
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg").Attach(L"O", L"o.dwg", {.overlay = true});
  project_.Drawing("a.dwg").Attach(L"C", L"sub\\c.dwg").Attach(L"O", L"o.dwg", {.overlay = true});
  project_.Drawing("b.dwg").Attach(L"C", L"sub\\c.dwg");
  // Saved paths start from the folder of the drawing that holds them: from sub/, "..\a.dwg" is the
  // same a.dwg that the host attaches.
  project_.Drawing("sub/c.dwg").Attach(L"A", L"..\\a.dwg").Attach(L"Host", L"..\\host.dwg");
  project_.Drawing("o.dwg");
  Open("host.dwg");
  KrDbDatabase* const a = Ref(L"A").xrefDatabase();
  KrDbDatabase* const b = Ref(L"B").xrefDatabase();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  KrDbDatabase* const c = Ref(L"C", a).xrefDatabase();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Ref(L"C", b).xrefDatabase(), c) << "one database per file per host drawing";
  EXPECT_EQ(Ref(L"A", c).xrefDatabase(), a) << "a circular reference points back at its ancestor";
  // A reference to the host's own file answers the host database itself, not a second copy read
  // from disk.
  EXPECT_EQ(Ref(L"Host", c).xrefDatabase(), &host_);
  // The status belongs to the reference, not to the file: o.dwg is loaded for the host's overlay,
  // yet the overlay inside A stays without a database.
  EXPECT_EQ(Ref(L"O", a).xrefStatus(), KrDb::kUnresolved);
  EXPECT_EQ(Ref(L"O", a).xrefDatabase(true), nullptr);
  EXPECT_EQ(Ref(L"O").xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(Korv::Xref::ReferencesOf(host_).Databases().size(), 4u);  // a, c, b, o
}

TEST_F(ReferenceLoading, AFileIsKnownByTheFileNotByThePathThatLeadsThere) {
  // lib/ is reached through two symbolic links; loop/ holds links to
  // itself, through which its drawing attaches itself twice.
  project_.Drawing("host.dwg")
      .Attach(L"One", L"one\\part.dwg")
      .Attach(L"Two", L"two\\part.dwg")
      .Attach(L"Loop", L"loop\\loop.dwg");
  project_.Drawing("lib/part.dwg");
  project_.Drawing("loop/loop.dwg").Attach(L"L0", L"l0\\loop.dwg").Attach(L"L1", L"l1\\l0\\loop.dwg");
  // Written before Open does it again, because loop/ must exist before links can be made in it.
  // Link targets are relative to the folder of the link, so "lib" is the project's lib/ and "." is
  // loop/ itself.
  project_.Write();
  std::filesystem::create_directory_symlink("lib", project_.Native("one"));
  std::filesystem::create_directory_symlink("lib", project_.Native("two"));
  std::filesystem::create_directory_symlink(".", project_.Native("loop/l0"));
  std::filesystem::create_directory_symlink(".", project_.Native("loop/l1"));
  Open("host.dwg");

  KrDbDatabase* const part = Ref(L"One").xrefDatabase();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(Ref(L"Two").xrefDatabase(), part) << "one file, read once";
  // Each record keeps the path it found the file under.
  Korv::Xref::ReferenceSet& set = Korv::Xref::ReferencesOf(host_);
  auto const* const one = set.StateOf(Ref(L"One").objectId());
  auto const* const two = set.StateOf(Ref(L"Two").objectId());
  ASSERT_TRUE(one != nullptr && two != nullptr);
  // One is attached first, and the shared database carries the path found for it; Two shares the
  // database but keeps its own path, with the link's name in it rather than lib.
  EXPECT_EQ(one->path(), part->fileName());
  EXPECT_NE(two->path(), one->path());
  EXPECT_NE(two->path().find(L"two"), std::wstring::npos) << Util::MakeNarrowString(two->path());
  EXPECT_NE(two->native().find("two"), std::string::npos) << two->native();
  KrDbDatabase* const loop = Ref(L"Loop").xrefDatabase();
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(Ref(L"L0", loop).xrefDatabase(), loop) << "a link back to its own folder is a cycle";
  EXPECT_EQ(Ref(L"L1", loop).xrefDatabase(), loop);
  // part.dwg and loop.dwg, although five references lead to them.
  EXPECT_EQ(Korv::Xref::ReferencesOf(host_).Databases().size(), 2u);
}

TEST_F(ReferenceLoading, AChainDeeperThanTheHostAllowsStopsWithAStatus) {
  Korv::Xref::Settings::Instance().SetMaxNestingDepth(3);
  for (int i = 0; i < 6; ++i) {
    project_.Drawing("d" + std::to_string(i) + ".dwg").Attach(L"Next", L"d" + std::to_wstring(i + 1) + L".dwg");
  }
  project_.Drawing("d6.dwg");
  Open("d0.dwg");
  KrDbDatabase const* drawing = &host_;
  // Ends with `drawing` at d3, the deepest one that a limit of 3 loads; its own reference, to d4,
  // is the first to be refused.
  for (int depth = 1; depth <= 3; ++depth) {
    drawing = Ref(L"Next", drawing).xrefDatabase();
    ASSERT_NE(drawing, nullptr) << depth;
  }
  EXPECT_EQ(Ref(L"Next", drawing).xrefStatus(), KrDb::kUnresolved);
  KrDbXrefGraph graph;
  krdbGetHostDwgXrefGraph(&host_, graph);
  // d0 to d4: the refused drawing still has a node, which carries the reason, but d4 was not read,
  // so d5 does not appear.
  ASSERT_EQ(graph.numNodes(), 5);
  EXPECT_EQ(graph.xrefNode(4)->xrefReadSubstatus(), Korv::Xref::eXrefNestingTooDeep);
}

TEST_F(ReferenceLoading, ReadingAgainOrDestroyingTheHostLetsItsReferencesGo) {
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg");
  project_.Drawing("a.dwg");
  project_.Drawing("other.dwg");
  Open("host.dwg");
  // An id is kept and not a pointer, since an id can still be asked whether it is valid once its
  // database is gone.
  KrDbObjectId const inA = Ref(L"A").xrefDatabase()->blockTableId();
  EXPECT_TRUE(KrDb::isValid(inA));
  ASSERT_EQ(host_.readDwgFile(project_.Host("other.dwg").c_str()), Korv::eOk);
  EXPECT_FALSE(KrDb::isValid(inA));
  EXPECT_TRUE(Korv::Xref::ReferencesOf(host_).Databases().empty());
  {
    // Destroyed at the end of the block with a reference still loaded; nothing is left to ask
    // then, so the test only has to get past it.
    KrDbDatabase scoped(false);
    ASSERT_EQ(scoped.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    ASSERT_EQ(Korv::Xref::ReferencesOf(scoped).Databases().size(), 1u);
  }
}

// While the host drawing's references go (the host destroyed, or read
// again), a reference's record asked by a goodbye answers no database, at
// every depth and back up a cycle: never one destroyed before it.
TEST_F(ReferenceLoading, WhileReferencesGoTheirRecordsAnswerNoDatabase) {
  // Notes name and answer at once, as the record cannot be asked after its goodbye. Objects that
  // are not block records are passed over by the cast.
  struct Asker : KrDbObjectReactor {
    void goodbye(KrDbObject const* object) override {
      if (auto const* const record = KrDbBlockTableRecord::cast(object)) {
        answers.emplace_back(record->name(), record->xrefDatabase(true) != nullptr);
      }
    }
    std::vector<std::pair<std::wstring, bool>> answers;
  };
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg");
  project_.Drawing("a.dwg").Attach(L"B", L"b.dwg");
  project_.Drawing("b.dwg").Attach(L"BackToA", L"a.dwg").Attach(L"C", L"c.dwg");
  project_.Drawing("c.dwg");
  project_.Write();
  // An ASSERT in here leaves only the lambda, not the test; the comparison of the answers then
  // fails as well.
  auto watch = [](Asker& asker, KrDbDatabase& host) {
    KrDbDatabase* const a = Record(host, L"A")->xrefDatabase();
    KrDbDatabase* const b = Record(*a, L"B")->xrefDatabase();
    for (auto [database, name] : {std::pair{&host, L"A"}, {a, L"B"}, {b, L"BackToA"}, {b, L"C"}}) {
      KrDbBlockTableRecord* record = nullptr;
      // Opened again by id because Record() gives a const pointer, and adding a reactor needs one
      // that is not.
      ASSERT_EQ(krdbOpenObject(record, Record(*database, name)->objectId(), KrDb::kForRead), Korv::eOk);
      EXPECT_EQ(record->addReactor(&asker), Korv::eOk);
      record->close();
    }
  };
  using Answers = std::vector<std::pair<std::wstring, bool>>;
  // Declared outside the block so that it outlives the host, whose destruction calls it.
  Asker destroyed;
  {
    KrDbDatabase host(false);
    ASSERT_EQ(host.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    watch(destroyed, host);
  }
  // Sorted because the order of the goodbyes is not part of the rule. The comparison also holds
  // each record to exactly one goodbye.
  std::sort(destroyed.answers.begin(), destroyed.answers.end());
  EXPECT_EQ(destroyed.answers, (Answers{{L"A", false}, {L"B", false}, {L"BackToA", false}, {L"C", false}}));

  Asker readAgain;
  Open("host.dwg");
  watch(readAgain, host_);
  // c.dwg attaches nothing, so the set must be empty afterwards. The watched records go during
  // this read, which is why readAgain may end before host_ does.
  ASSERT_EQ(host_.readDwgFile(project_.Host("c.dwg").c_str()), Korv::eOk);
  std::sort(readAgain.answers.begin(), readAgain.answers.end());
  EXPECT_EQ(readAgain.answers, (Answers{{L"A", false}, {L"B", false}, {L"BackToA", false}, {L"C", false}}));
  EXPECT_TRUE(Korv::Xref::ReferencesOf(host_).Databases().empty());
}

}  // namespace
