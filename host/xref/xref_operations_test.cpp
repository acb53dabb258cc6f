/*
 * Runs the reference operations against real files: a host drawing that attaches A and B, with C
 * nested in A. The fixture writes the project, loads the host and makes it the working database,
 * so calls without a database argument reach it. The tests change files on disk, call an operation
 * and read the outcome back from the block records. Comparing database pointers before and after
 * shows whether a reference was left as it was.
 */
#include "host/xref/xref_operations.h"

#include <gtest/gtest.h>

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/host_application_services.h"
#include "host/db/object_table.h"
#include "host/testing/no_open_objects.h"
#include "host/xref/reference_set.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_settings.h"

namespace {

using Korv::Testing::ProjectBuilder;

// The record is closed before it is returned, so the pointer serves for reading and lasts no
// longer than the database keeps the block.
KrDbBlockTableRecord const* Record(KrDbDatabase const& database, const wchar_t* name) {
  KrDbBlockTable* table = nullptr;
  KrDbObjectId id;
  if (database.getBlockTable(table, KrDb::kForRead) != Korv::eOk) return nullptr;
  table->getAt(name, id);
  table->close();
  KrDbBlockTableRecord* record = nullptr;
  if (krdbOpenObject(record, id, KrDb::kForRead) != Korv::eOk) return nullptr;
  record->close();
  return record;
}

class XrefOperations : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    project_.Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg");
    project_.Drawing("a.dwg").Attach(L"C", L"c.dwg");
    project_.Drawing("b.dwg");
    project_.Drawing("c.dwg");
    // The files must be on disk before the host is read, since reading it also loads what it
    // attaches.
    project_.Write();
    ASSERT_EQ(host_.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    krdbHostApplicationServices()->setWorkingDatabase(&host_);
  }
  void TearDown() override {
    // Cleared here because host_ is destroyed after TearDown, and the services would be left
    // pointing at it.
    krdbHostApplicationServices()->setWorkingDatabase(nullptr);
    LedgerTest::TearDown();
  }
  KrDbObjectId Id(const wchar_t* name, KrDbDatabase const* in = nullptr) const {
    auto const* record = Record(in == nullptr ? host_ : *in, name);
    return record == nullptr ? KrDbObjectId() : record->objectId();
  }
  // Dereferences without a test, so the block must exist; Id gives a null id for a missing one.
  KrDbBlockTableRecord const& Ref(const wchar_t* name, KrDbDatabase const* in = nullptr) const {
    return *Record(in == nullptr ? host_ : *in, name);
  }
  ProjectBuilder project_;
  KrDbDatabase host_{false};
};

TEST_F(XrefOperations, ReloadReadsTheFilesAgainSoChangesAndMovesShow) {
  KrDbDatabase* const oldA = Ref(L"A").xrefDatabase();
  // Taken before the reload, as the nested drawing can no longer be asked afterwards.
  KrDbObjectId const oldC = Id(L"C", oldA);
  // a.dwg now attaches D instead of C; b.dwg moved into the host's folder
  // under another saved path's folder.
  project_.Drawing("a.dwg") = Korv::Testing::DrawingBuilder().Attach(L"D", L"d.dwg");
  project_.Drawing("d.dwg");
  project_.Write();
  // The change test wants a strictly later time, and a file rewritten right after loading might
  // carry the same one.
  project_.Touch("a.dwg");
  bool changed = false;
  ASSERT_EQ(kredXrefNotifyCheckFileChanged(Id(L"A"), changed), Korv::eOk);
  EXPECT_TRUE(changed);

  ASSERT_EQ(kredXrefReload(KrDbObjectIdArray{Id(L"A")}), Korv::eOk);
  KrDbDatabase* const newA = Ref(L"A").xrefDatabase();
  ASSERT_NE(newA, nullptr);
  EXPECT_FALSE(KrDb::isValid(oldC)) << "what was loaded before is gone";
  EXPECT_EQ(Ref(L"D", newA).xrefStatus(), KrDb::kResolved);
  // The variable still holds true from before, so this also shows that the call resets it.
  ASSERT_EQ(kredXrefNotifyCheckFileChanged(Id(L"A"), changed), Korv::eOk);
  EXPECT_FALSE(changed);

  project_.Remove("b.dwg");
  // The lower-case name finds block B. The missing file shows in the block's status, while the
  // call itself returns eOk.
  ASSERT_EQ(kredXrefReload(L"b"), Korv::eOk);
  EXPECT_EQ(Ref(L"B").xrefStatus(), KrDb::kFileNotFound);
  project_.Drawing("b.dwg");
  project_.Write();
  ASSERT_EQ(kredXrefReload(L"B", true, &host_), Korv::eOk);
  EXPECT_EQ(Ref(L"B").xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(host_.dbmod(), 0) << "reloading changes nothing the drawing saves";
}

TEST_F(XrefOperations, ReloadAndUnloadLeaveTheOtherReferencesAsTheyAre) {
  // Kept to compare addresses later: the same pointer means the drawing was not read again.
  KrDbDatabase* const b = Ref(L"B").xrefDatabase();
  KrDbDatabase* const c = Ref(L"C", Ref(L"A").xrefDatabase()).xrefDatabase();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  // b.dwg and c.dwg go from disk; only what is reloaded is looked for again.
  project_.Remove("b.dwg");
  // With both files gone, a reference that is read again without being asked for turns up as
  // kFileNotFound.
  project_.Remove("c.dwg");
  ASSERT_EQ(kredXrefUnload(L"A"), Korv::eOk);
  EXPECT_EQ(Ref(L"B").xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(Ref(L"B").xrefDatabase(), b) << "unloading A did not read B again";
  ASSERT_EQ(kredXrefReload(KrDbObjectIdArray{Id(L"A")}), Korv::eOk);
  EXPECT_EQ(Ref(L"B").xrefDatabase(), b) << "reloading A did not read B again";
  EXPECT_EQ(Ref(L"C", Ref(L"A").xrefDatabase()).xrefStatus(), KrDb::kFileNotFound)
      << "what A attaches is read again with it";
  ASSERT_EQ(kredXrefReload(KrDbObjectIdArray{Id(L"B")}), Korv::eOk);
  EXPECT_EQ(Ref(L"B").xrefStatus(), KrDb::kFileNotFound);
}

TEST_F(XrefOperations, AnErasedReferenceBlockNeverPointsAtWhatItLoaded) {
  KrDbObjectId const b = Id(L"B");
  {
    KrDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(krdbOpenObject(record, b, KrDb::kForWrite), Korv::eOk);
    ASSERT_EQ(record->erase(), Korv::eOk);
    record->close();
  }
  // The next pass of the loader drops b.dwg: nothing attaches it any more.
  ASSERT_EQ(kredXrefReload(KrDbObjectIdArray{Id(L"A")}), Korv::eOk);
  // Three drawings were loaded at first (a, b, c), and b is dropped.
  EXPECT_EQ(Korv::Xref::ReferencesOf(host_).Databases().size(), 2u);  // a, c
  KrDbBlockTableRecord* record = nullptr;
  // The last argument lets the erased block be opened.
  ASSERT_EQ(krdbOpenObject(record, b, KrDb::kForRead, true), Korv::eOk);
  EXPECT_EQ(record->xrefDatabase(true), nullptr);
  record->close();
}

TEST_F(XrefOperations, UnloadIsSavedAndReloadLoadsAgain) {
  // An id inside a.dwg, to show below that its objects go away with the unloaded drawing.
  KrDbObjectId const inA = Id(L"C", Ref(L"A").xrefDatabase());
  ASSERT_EQ(kredXrefUnload(L"A"), Korv::eOk);
  EXPECT_EQ(Ref(L"A").xrefStatus(), KrDb::kUnloaded);
  EXPECT_EQ(Ref(L"A").xrefDatabase(true), nullptr);
  EXPECT_FALSE(KrDb::isValid(inA));
  EXPECT_EQ(Korv::Xref::ReferencesOf(host_).Databases().size(), 1u);  // b
  // Unloading changes the saved flag and so modifies the drawing, unlike the plain reloads tested
  // above.
  EXPECT_NE(host_.dbmod(), 0);
  ASSERT_EQ(host_.save(), Korv::eOk);
  {
    // A second database reads the saved file, so the status comes from disk and not from memory.
    KrDbDatabase again(false);
    ASSERT_EQ(again.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    EXPECT_EQ(Record(again, L"A")->xrefStatus(), KrDb::kUnloaded);
  }
  ASSERT_EQ(kredXrefReload(KrDbObjectIdArray{Id(L"A")}), Korv::eOk);
  EXPECT_EQ(Ref(L"A").xrefStatus(), KrDb::kResolved);
  EXPECT_FALSE(Ref(L"A").isUnloaded());
}

TEST_F(XrefOperations, RefusedIdsAndNamesChangeNothing) {
  KrDbDatabase* const a = Ref(L"A").xrefDatabase();
  struct Case {
    KrDbObjectIdArray ids;
    Korv::ErrorStatus status;
  };
  // The first two cases start with the valid A. If ids were checked while being worked on, A would
  // already have been reloaded when the bad id is met.
  for (Case const& c : {Case{{Id(L"A"), KrDbObjectId(), Id(L"B")}, Korv::eNullObjectId},
                        Case{{Id(L"A"), host_.modelSpaceId()}, Korv::Xref::eXrefNotAReference},
                        Case{{host_.blockTableId()}, Korv::Xref::eXrefNotAReference}}) {
    EXPECT_EQ(kredXrefReload(c.ids), c.status);
    EXPECT_EQ(Ref(L"A").xrefDatabase(), a) << "nothing was reloaded";
  }
  EXPECT_EQ(kredXrefReload(L"nope"), Korv::Xref::eXrefNameNotFound);
  EXPECT_EQ(kredXrefUnload(L""), Korv::Xref::eXrefNameNotFound);
  // A nested reference is found by name too, and reloads in place.
  EXPECT_EQ(kredXrefReload(L"C"), Korv::eOk);
  EXPECT_EQ(Ref(L"C", Ref(L"A").xrefDatabase()).xrefStatus(), KrDb::kResolved);
  {
    KrDbDatabase other;
    // The id is valid, but the other drawing's reference set does not hold its block, which is
    // enough to refuse it.
    EXPECT_EQ(kredXrefReload(KrDbObjectIdArray{Id(L"A")}, true, &other), Korv::Xref::eXrefNotAReference);
  }
}

TEST_F(XrefOperations, FileLockHoldsTheLoadedFile) {
  Korv::Xref::Settings::Instance().SetLoadControl(1);
  // The load control applies when a file is loaded, so B has to be read again to come under 1,
  // while A keeps the 2 it was loaded with.
  ASSERT_EQ(kredXrefReload(L"B"), Korv::eOk);
  KrEdXrefFileLock lock;
  // Starts at a value that no load control has, so a call that leaves it unwritten fails the
  // check.
  int type = -1;
  ASSERT_EQ(lock.xloadctlType(type, Id(L"B")), Korv::eOk);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(lock.xloadctlType(type, Id(L"A")), Korv::eOk);
  EXPECT_EQ(type, 2);
  // B is already locked by the host under load control 1, so this takes that lock over instead of
  // opening the file again.
  ASSERT_EQ(lock.lockFile(type, Id(L"B")), Korv::eOk);
  EXPECT_EQ(type, 1);
  EXPECT_TRUE(lock.isLocked());
  {
    KrEdXrefFileLock second;
    int other = -1;
    // The host's lock has moved to the first object, so this one opens the file and is refused by
    // flock. That is reported as eOk with type 0, not as an error.
    ASSERT_EQ(second.lockFile(other, Id(L"B")), Korv::eOk);
    EXPECT_EQ(other, 0) << "someone holds it";
  }
  // The default arguments both unlock and close, which brings the type to 0.
  ASSERT_EQ(lock.releaseFile(type), Korv::eOk);
  EXPECT_EQ(type, 0);
  EXPECT_FALSE(lock.isLocked());
  EXPECT_EQ(lock.xloadctlType(type, KrDbObjectId()), Korv::eNullObjectId);
}

TEST_F(XrefOperations, ComparedTracedAndTerminatorQueries) {
  KrDbObjectId const a = Id(L"A");
  EXPECT_FALSE(krdbIsComparedReference(a));
  Korv::Xref::MarkComparedReference(a, true);
  EXPECT_TRUE(krdbIsComparedReference(a));
  Korv::Xref::MarkComparedReference(a, false);
  EXPECT_FALSE(krdbIsComparedReference(a));
  Korv::Xref::MarkTraceReference(a, true);
  EXPECT_TRUE(krdbiSkipDisplayForTrace(a));
  Korv::Xref::MarkTraceReference(a, false);
  EXPECT_FALSE(krdbiIsTraceAttachInProgress());
  {
    Korv::Xref::TraceAttachScope const trace;
    EXPECT_TRUE(krdbiIsTraceAttachInProgress());
  }
  EXPECT_FALSE(krdbiIsTraceAttachInProgress());
  {
    Korv::Xref::AttachScope const outer(&host_, a);
    {
      // The inner scope hides A with B, and its end must bring A back instead of clearing the
      // entry.
      Korv::Xref::AttachScope const inner(&host_, Id(L"B"));
      EXPECT_EQ(krdbiGetTerminatorBlockId(&host_), Id(L"B"));
    }
    EXPECT_EQ(krdbiGetTerminatorBlockId(&host_), a);
  }
  EXPECT_TRUE(krdbiGetTerminatorBlockId(&host_).isNull());

  KrDbXrefGraph graph;
  ASSERT_EQ(kredGetCurDwgXrefGraph(graph), Korv::eOk);
  EXPECT_EQ(graph.rootNode()->database(), &host_);
  // The host, a, b and c make four nodes; the nested c counts like the others.
  EXPECT_EQ(graph.numNodes(), 4);
}

}  // namespace
