/*
 * Exercises the map object inside a host session, where the fixture registers the class, makes a
 * document and lets its CDocData create the map. Most tests change the map through an Open guard
 * in a scope of its own, then compare a copy of the contents after the guard has closed it. Memory
 * filers take the place of the host's filers to show exactly what is filed and read back, and one
 * test runs a real command followed by an undo. The last test uses the item functions alone,
 * without the fixture.
 */
#include "xrefservice/termmap/term_xref_map.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app/command_processor.h"
#include "host/app/command_stack.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/db/undo_controller.h"
#include "host/rx/rx_class.h"
#include "xrefservice/testing/host_session.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/termmap/filer_items.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using exkr_service::CDocData;
using Names = ExKrTermXrefMap::Names;

// A document with its term-xref map set up, the class registered.
class TermXrefMapTest : public KrxTesting::HostTest {
 protected:
  // The order counts: the session must run before the class is registered, and the class must
  // exist before setUpUndo adds an object of it.
  void SetUp() override {
    KrxTesting::HostTest::SetUp();
    ExKrTermXrefMap::rxInit();
    ASSERT_EQ(krDocManagerPtr()->newDocument(document_), Korv::eOk);
    Data().setUpUndo();
    ASSERT_FALSE(Data().TermXrefMapId().isNull());
  }
  // The reverse of the set-up: the host goes down while the class is still registered, and only
  // then is the class deleted.
  void TearDown() override {
    KrxTesting::HostTest::TearDown();
    ExKrTermXrefMap::rxUninit();
  }

  CDocData& Data() { return CDocData::docData(*document_); }
  bool EmptyFlag() { return Data().Flag(CDocData::kFlagTermXrefMapEmpty); }

  // Opens the map for the scope of a change and closes it.
  class Open {
   public:
    // EXPECT and not ASSERT, because a fatal assertion contains a return statement that a
    // constructor cannot have.
    Open(KrDbObjectId id, KrDb::OpenMode mode) { EXPECT_EQ(krdbOpenObject(map_, id, mode), Korv::eOk); }
    Open(Open const&) = delete;
    Open& operator=(Open const&) = delete;
    ~Open() {
      if (map_ != nullptr) map_->close();
    }
    ExKrTermXrefMap* operator->() const { return map_; }

   private:
    ExKrTermXrefMap* map_ = nullptr;
  };
  // Open cannot be copied; this works because the returned temporary is constructed directly in
  // the caller's variable.
  Open ForWrite() { return Open(Data().TermXrefMapId(), KrDb::kForWrite); }
  // Returns a copy. The temporary Open lives to the end of the expression, so the map is copied
  // before it is closed. Tests end their write scope before they call this.
  ExKrTermXrefMap::Map Contents() { return Open(Data().TermXrefMapId(), KrDb::kForRead)->Contents(); }

  KrApDocument* document_ = nullptr;
};

TEST_F(TermXrefMapTest, TheClassIsRegisteredOnceWithItsNames) {
  KrRxClass* const cls = ExKrTermXrefMap::desc();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(std::wstring(cls->name()), L"ExKrTermXrefMap");
  EXPECT_EQ(std::wstring(cls->parentName()), L"KrDbObject");
  EXPECT_EQ(cls->dwgVersion(), 33);
  EXPECT_EQ(cls->maintenanceVersion(), 378);
  EXPECT_EQ(cls->proxyFlags(), 0x401);
  EXPECT_EQ(std::wstring(cls->dxfName()), L"EXKRTERMXREFMAP");
  EXPECT_EQ(std::wstring(cls->appName()), L"EXKR_SERVICE");
  // The second registration finds the cached class still registered and returns early, so the
  // class object stays the same.
  ExKrTermXrefMap::rxInit();
  EXPECT_EQ(ExKrTermXrefMap::desc(), cls);
  // Runs the construction function handed over at registration, and cast then recognises the
  // result by its class.
  std::unique_ptr<KrRxObject> const made(cls->create());
  EXPECT_NE(ExKrTermXrefMap::cast(made.get()), nullptr);
}

// Another module's class under the map's name: objects of one would be read
// as the other's, so the host is told to abort, with the reason.
TEST_F(TermXrefMapTest, AnotherClassUnderItsNameAbortsWithClassMismatch) {
  // This style runs the death test in a freshly started process, so deleting and replacing the
  // class there does not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The class is deleted without rxUninit, so the cached pointer stays set and rxInit takes the
  // path that compares it with the class now found under the name.
  EXPECT_DEATH(
      {
        ASSERT_EQ(deleteKrRxClass(ExKrTermXrefMap::desc()), Korv::eOk);
        // Takes the freed class object's place, so that the impostor cannot.
        newKrRxClass(L"TermXrefMapTestSpacer", L"KrDbObject");
        ASSERT_NE(newKrRxClass(ExKrTermXrefMap::className(), L"KrDbObject"), nullptr);
        ExKrTermXrefMap::rxInit();
      },
      "Class mismatch");
}

TEST_F(TermXrefMapTest, SettingUpMakesANonPersistentObjectWithoutMarkingTheDrawingOrItsUndo) {
  KrDbDatabase* const database = document_->database();
  KrDbObjectId const first = Data().TermXrefMapId();
  EXPECT_TRUE(KrDbDatabase::isObjectNonPersistent(first));
  EXPECT_EQ(first.database(), database);
  // Adding an object would normally count as a change; zero shows that the modification state was
  // put back.
  EXPECT_EQ(database->dbmod(), 0);
  // Shows that the add was made with undo recording off.
  EXPECT_EQ(database->undoController()->undoGroupCount(), 0u);
  EXPECT_TRUE(EmptyFlag());
  EXPECT_EQ(document_->lockMode(), KrAp::kDocUnlocked);
}

TEST_F(TermXrefMapTest, AddingKeepsNamesUniqueAndExistingEntries) {
  {
    Open const map = ForWrite();
    map->AddToMap(L"host.dwg", L"a");
    map->AddToMap(L"host.dwg", L"a");
    map->AddToMap(L"host.dwg", L"b");
    // The list overload does not merge: "x" is dropped and host.dwg keeps a and b.
    map->AddToMap(L"host.dwg", Names{L"x"});  // an existing entry stays
    map->AddToMap(L"a", Names{L"c", L"d"});
  }
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"a", ElementsAre(L"c", L"d")), Pair(L"host.dwg", ElementsAre(L"a", L"b"))));
  EXPECT_FALSE(EmptyFlag());

  std::wstring key = L"unchanged";
  Names names{L"unchanged"};
  // The smallest key comes first, and "a" sorts before "host.dwg" although it was added later.
  Data().GetBeginItemInTermXrefMap(key, names);
  EXPECT_EQ(key, L"a");
  EXPECT_THAT(names, ElementsAre(L"c", L"d"));

  // Only the entry keyed "a" goes. The entry of host.dwg still lists the name, so the map is not
  // empty and the flag stays down.
  Data().EraseItemInTermXrefMap(L"a");
  EXPECT_FALSE(EmptyFlag());
  Data().EraseItemInTermXrefMap(L"host.dwg");
  EXPECT_TRUE(EmptyFlag());
  key = L"unchanged";
  Data().GetBeginItemInTermXrefMap(key, names);  // empty map: left as they were
  EXPECT_EQ(key, L"unchanged");

  // An existing entry given as a list still clears the empty flag.
  {
    Open const map = ForWrite();
    map->AddToMap(L"k", Names{});
    map->Clear();
    EXPECT_TRUE(EmptyFlag());
    // An entry without names is enough to lower the flag that Clear has just raised.
    map->AddToMap(L"k", Names{});
  }
  EXPECT_FALSE(EmptyFlag());
}

TEST_F(TermXrefMapTest, ClearingANameTakesItsWholeSubtreeAndEndsOnCycles) {
  {
    Open const map = ForWrite();
    // From a the walk reaches b and c, and those three entries go. The names d and e have no
    // entries of their own. The list of host.dwg still holds a afterwards, since clearing by name
    // does not touch the parents' lists.
    map->AddToMap(L"host.dwg", Names{L"a", L"other"});
    map->AddToMap(L"a", Names{L"b", L"c"});
    map->AddToMap(L"b", Names{L"a", L"b"});  // back to its parent, and to itself
    map->AddToMap(L"c", Names{L"d"});
    map->AddToMap(L"other", Names{L"e"});
    map->ClearMapByXrefName(L"a");
  }
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"host.dwg", ElementsAre(L"a", L"other")), Pair(L"other", ElementsAre(L"e"))));

  {
    Open const map = ForWrite();
    // The entry "other" exists, yet it survives: without an entry for the parent the call stops
    // before the subtree is cleared.
    map->ClearMapByParAndXrefName(L"nobody", L"other");  // no such parent: nothing
  }
  EXPECT_EQ(Contents().size(), 2u);
  {
    Open const map = ForWrite();
    // Two effects in one call: "other" leaves the list of host.dwg, and its own entry goes too.
    map->ClearMapByParAndXrefName(L"host.dwg", L"other");
  }
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"host.dwg", ElementsAre(L"a"))));
  {
    Open const map = ForWrite();
    // The entry of a is long gone, but the name is still taken out of the list. That leaves
    // host.dwg with an empty list, which is still an entry and needs the next call to go.
    map->ClearMapByParAndXrefName(L"host.dwg", L"a");
    map->ClearMapByXrefName(L"host.dwg");
  }
  EXPECT_THAT(Contents(), IsEmpty());
  EXPECT_TRUE(EmptyFlag());
}

TEST_F(TermXrefMapTest, ClearingADeepChainNeedsNoDeepCallStack) {
  // The chain runs 0 -> 1 -> ... -> 30000, which makes 30000 entries; the last name has none. A
  // recursive walk would nest one call for each entry.
  int const depth = 30000;
  {
    Open const map = ForWrite();
    for (int i = 0; i < depth; ++i) map->AddToMap(std::to_wstring(i), std::to_wstring(i + 1));
    map->ClearMapByXrefName(L"0");
  }
  EXPECT_THAT(Contents(), IsEmpty());
}

TEST_F(TermXrefMapTest, SavingUnderANewNameReKeysTheHostDrawingsEntry) {
  struct Case {
    ExKrTermXrefMap::Map before;
    ExKrTermXrefMap::Map after;
  };
  Case const cases[] = {
      // Only reference names: nothing changes.
      {{{L"a", {L"b"}}, {L"b", {}}}, {{L"a", {L"b"}}, {L"b", {}}}},
      // The host drawing's entry, found by its extension in any case.
      {{{L"Z:\\old.DWG", {L"a"}}, {L"a", {}}}, {{L"Z:\\new.dwg", {L"a"}}, {L"a", {}}}},
      // An empty key is the host drawing of a drawing never saved.
      {{{L"", {L"a"}}}, {{L"Z:\\new.dwg", {L"a"}}}},
      // The new name has an entry already: the old one just goes.
      {{{L"Z:\\a.dwg", {L"a"}}, {L"Z:\\new.dwg", {L"b"}}}, {{L"Z:\\new.dwg", {L"b"}}}},
  };
  for (Case const& c : cases) {
    {
      Open const map = ForWrite();
      // Starts each case from an empty map, so the cases do not depend on their order.
      map->Clear();
      // The list overload copies an entry exactly, including an empty list, which the single-name
      // overload could not create.
      for (auto const& [key, names] : c.before) map->AddToMap(key, names);
      map->UpdateMapWithSavedHostName(L"Z:\\new.dwg");
    }
    EXPECT_EQ(Contents(), c.after);
  }
}

TEST_F(TermXrefMapTest, OnlyTheUndoFilerGetsTheMap) {
  {
    Open const map = ForWrite();
    map->AddToMap(L"host.dwg", L"a");
    map->AddToMap(L"host.dwg", L"b");
    map->AddToMap(L"a", Names{});
  }
  Open const map(Data().TermXrefMapId(), KrDb::kForRead);
  // Files the base object's fields alone first. Their number is then skipped below, so the test
  // does not depend on how many items the base writes.
  KrDbMemoryFiler base(KrDb::kUndoFiler);
  ASSERT_EQ(map->KrDbObject::dwgOutFields(&base), Korv::eOk);
  std::size_t const baseItems = base.itemCount();

  KrDbMemoryFiler undo(KrDb::kUndoFiler);
  ASSERT_EQ(map->dwgOutFields(&undo), Korv::eOk);
  using Kind = KrDbMemoryFiler::ItemKind;
  std::vector<Kind> kinds;
  // Only the kinds are compared here, in filing order: the number of entries, then for each entry
  // its key, its number of names and the names.
  for (std::size_t i = baseItems; i < undo.itemCount(); ++i) kinds.push_back(undo.itemKind(i));
  // Two entries; "a" with the count 0; "host.dwg" with two names.
  EXPECT_THAT(kinds, ElementsAre(Kind::kInt32, Kind::kWideString, Kind::kInt32, Kind::kWideString, Kind::kInt32,
                                 Kind::kWideString, Kind::kWideString));

  // The base's item count is taken again for each filer type, as it may differ between them; equal
  // counts mean that the map added nothing.
  for (KrDb::FilerType const type : {KrDb::kFileFiler, KrDb::kCopyFiler}) {
    KrDbMemoryFiler other(type);
    KrDbMemoryFiler otherBase(type);
    ASSERT_EQ(map->dwgOutFields(&other), Korv::eOk);
    ASSERT_EQ(map->KrDbObject::dwgOutFields(&otherBase), Korv::eOk);
    EXPECT_EQ(other.itemCount(), otherBase.itemCount()) << type;
  }
}

TEST_F(TermXrefMapTest, ReadingBackFromTheUndoFilerOnlyRestoresTheMap) {
  KrDbMemoryFiler undo(KrDb::kUndoFiler);
  KrDbMemoryFiler copy(KrDb::kCopyFiler);
  {
    Open const map = ForWrite();
    map->AddToMap(L"host.dwg", L"a");
    map->AddToMap(L"a", Names{});
    // Both filers are filled from the same contents before the map is changed, so each could
    // restore them if it had received the map.
    ASSERT_EQ(map->dwgOutFields(&undo), Korv::eOk);
    ASSERT_EQ(map->dwgOutFields(&copy), Korv::eOk);
    map->Clear();
    map->AddToMap(L"later", L"x");
    // Succeeds although the map is not in it: only the base's fields are read, and "later" is
    // still there to prove it.
    ASSERT_EQ(map->dwgInFields(&copy), Korv::eOk);  // not the undo filer: the map stays
    EXPECT_EQ(map->Contents().count(L"later"), 1u);
    // Replaces the contents instead of merging them, so "later" is gone in the check below.
    ASSERT_EQ(map->dwgInFields(&undo), Korv::eOk);
  }
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"a", IsEmpty()), Pair(L"host.dwg", ElementsAre(L"a"))));
}

// A copy of `whole` without its last item: a record cut short.
void CopyAllButLast(KrDbMemoryFiler& whole, KrDbMemoryFiler& cut) {
  whole.copyItemsTo(cut, whole.itemCount() - 1);
}

TEST_F(TermXrefMapTest, ARecordCutShortLeavesTheMapAsItWas) {
  KrDbMemoryFiler whole(KrDb::kUndoFiler);
  KrDbMemoryFiler cut(KrDb::kUndoFiler);
  {
    Open const map = ForWrite();
    map->AddToMap(L"host.dwg", L"a");
    map->AddToMap(L"a", L"b");
    ASSERT_EQ(map->dwgOutFields(&whole), Korv::eOk);
    // The record ends in 2, "a", 1, "b", "host.dwg", 1, "a", and the copy lacks the last "a". The
    // first entry and the second key and count are still readable, so the failure comes as late as
    // it can.
    CopyAllButLast(whole, cut);
    map->Clear();
    map->AddToMap(L"now", L"x");
    EXPECT_NE(map->dwgInFields(&cut), Korv::eOk);
  }
  // The complete entry a -> {b} must not appear either: what was read before the failure is
  // dropped with the rest.
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"now", ElementsAre(L"x"))));
}

TEST_F(TermXrefMapTest, TheMapComesBackThroughTheHostsUndo) {
  KrEdCommandStack& commands = HostSession().commands();
  ASSERT_EQ(commands.addCommand(L"TESTS", L"MAPADD", L"MAPADD", 0,
                                [this]() {
                                  // One command both adds an entry and removes another, so a
                                  // single undo has to reverse changes of both kinds.
                                  Open const map = ForWrite();
                                  map->AddToMap(L"host.dwg", L"added");
                                  map->ClearMapByXrefName(L"gone");
                                  return static_cast<int>(kEdNormal);
                                }),
            0);
  {
    Open const map = ForWrite();  // outside any command; its undo record is dropped below
    map->AddToMap(L"gone", Names{L"x"});
  }
  // Empties the undo history, so that the undo below can only find what the command recorded.
  document_->database()->undoController()->clear();

  ASSERT_EQ(Korv::App::CommandProcessor::Run(L"MAPADD"), kEdNormal);
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"host.dwg", ElementsAre(L"added"))));
  // The undo brings back "gone" and takes away host.dwg, which shows that the whole map is
  // restored and not one entry.
  ASSERT_EQ(Korv::App::CommandProcessor::Run(L"U"), kEdNormal);
  EXPECT_THAT(Contents(), ElementsAre(Pair(L"gone", ElementsAre(L"x"))));
}

TEST(FilerItems, SixtyFourBitValuesAndStringsRoundTrip) {
  KrDbMemoryFiler filer(KrDb::kUndoFiler);
  // Values at the edges of the split: 0x123456789abcdef has the low half 0x89abcdef, whose top bit
  // must not be read as a sign, and -0x100000000 has the low half 0 and the high half -1.
  std::int64_t const values[] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(), 0x123456789abcdefLL, -0x100000000LL};
  for (std::int64_t const value : values) ASSERT_EQ(krdb::writeItem(&filer, value), Korv::eOk);
  ASSERT_EQ(krdb::writeItem(&filer, std::wstring(L"näme")), Korv::eOk);
  // The first value takes items 0 and 1, the low half unsigned and the high half signed.
  EXPECT_EQ(filer.itemKind(0), KrDbMemoryFiler::ItemKind::kUInt32);
  EXPECT_EQ(filer.itemKind(1), KrDbMemoryFiler::ItemKind::kInt32);
  filer.rewind();
  for (std::int64_t const value : values) {
    // 7 is not among the values, so a read that reported success without assigning would show.
    std::int64_t read = 7;
    ASSERT_EQ(krdb::readItem(&filer, read), Korv::eOk);
    EXPECT_EQ(read, value);
  }
  std::wstring text;
  // The string was filed after the six values, so it is only reached if each of them took exactly
  // two items.
  ASSERT_EQ(krdb::readItem(&filer, text), Korv::eOk);
  EXPECT_EQ(text, L"näme");

  // Past the end: a failure, the arguments untouched.
  std::int64_t untouched = 7;
  EXPECT_NE(krdb::readItem(&filer, untouched), Korv::eOk);
  EXPECT_EQ(untouched, 7);
  text = L"kept";
  // The text is set to something other than the string just read, so an assignment on failure
  // could not go unnoticed.
  EXPECT_NE(krdb::readItem(&filer, text), Korv::eOk);
  EXPECT_EQ(text, L"kept");
}

}  // namespace
