/*
 * Checks how underlay names are split, and how the info list reads and edits PDF underlays across
 * a host drawing and two drawings that attach each other. The fixture writes the project, gives
 * each drawing one underlay through real commands and leaves host.dwg open as the working drawing.
 * The tests then fill a list, record changes with the setters, apply them and look at the
 * drawings' dictionaries and objects directly, so that a result does not rest on the infos alone.
 */
#include "xrefservice/infolists/underlay_info.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/db/dictionary.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"
#include "host/util/strings.h"
#include "xrefservice/infolists/underlay_info_list.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace {

using ZdxUtil::UnderlayInfo;
using ZdxUtil::UnderlayInfoList;

KrString const kPdf = KrDbUnderlayDefinition::dictionaryKey(KrDbPdfDefinition::desc());

TEST(SplitUnderlayName, CutsAtBarsAndSaysWhenThereAreTooManyParts) {
  struct Case {
    const wchar_t* name;
    bool ok;
    const wchar_t* prefix;
    const wchar_t* base;
  };
  Case const cases[] = {
      {L"A|plan", true, L"A", L"plan"},   {L"plan", true, L"", L"plan"},
      {L"||A|||plan|", true, L"A", L"plan"}, {L"A|B|plan", false, L"A", L"B"},
      {L"", false, L"", L""},             {L"|||", false, L"", L""},
  };
  for (Case const& c : cases) {
    // Both outputs start filled, so the cases that expect empty parts also show that old contents
    // are overwritten.
    std::wstring prefix = L"left";
    std::wstring base = L"left";
    EXPECT_EQ(ZdxUtil::SplitUnderlayName(c.name, prefix, base), c.ok) << Util::MakeNarrowString(std::wstring(c.name));
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(base, c.base);
  }
}

// host.dwg attaches A (a.dwg) and B (b.dwg), which attach each other; each
// of the three drawings has a PDF underlay of plan.pdf.
class UnderlayInfoTest : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg");
    Project().Drawing("a.dwg").Attach(L"B", L"b.dwg");
    Project().Drawing("b.dwg").Attach(L"A", L"a.dwg");
    Project().WriteText("plan.pdf", Korv::Underlays::Testing::PdfFile(2));
    Project().Write();
    // The attached drawings get their underlays, and are saved and closed, before the host is
    // opened, because the host reads them from disk when it loads its references.
    for (auto const* drawing : {"a.dwg", "b.dwg"}) {
      Run(L"OPEN \"" + Project().Host(drawing) + L"\"");
      Run(L"PDFATTACH plan.pdf 1");
      Run(L"QSAVE");
      Run(L"CLOSE");
    }
    Run(L"OPEN \"" + Project().Host("host.dwg") + L"\"");
    Run(L"PDFATTACH plan.pdf 2");
    host_ = krDocManagerPtr()->curDocument()->database();
  }

  // Clears the command line first, so that a failure message shows the output of this command
  // alone. The assertion needs a void function and on failure leaves just this helper, not the
  // test that called it.
  static void Run(std::wstring const& line) {
    Korv::App::CommandLine::Clear();
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(line), kEdNormal)
        << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(Korv::App::CommandLine::Text());
  }
  // Reads the keys from the class dictionary itself, in its order. Empty when the dictionary does
  // not open, in which case a caller's at(0) throws.
  static std::vector<std::wstring> Keys(KrDbDatabase const* database) {
    std::vector<std::wstring> keys;
    KrDbDictionary* dictionary = nullptr;
    if (krdbOpenObject(dictionary, ZdxUtil::UnderlayDictionary::GetDictId(kPdf, database), KrDb::kForRead) != Korv::eOk) {
      return keys;
    }
    for (auto const& entry : dictionary->entries()) keys.push_back(entry.key);
    dictionary->close();
    return keys;
  }
  static std::vector<std::wstring> Names(UnderlayInfoList const& list) {
    std::vector<std::wstring> names;
    for (auto const& info : list) names.emplace_back(info->name());
    return names;
  }
  // False also for a definition that does not open, not just for one that is unloaded.
  static bool IsLoaded(KrDbObjectId id) {
    KrDbUnderlayDefinition* definition = nullptr;
    if (krdbOpenObject(definition, id, KrDb::kForRead) != Korv::eOk) return false;
    bool const loaded = definition->isLoaded();
    definition->close();
    return loaded;
  }

  // Borrowed from the document opened last in SetUp(); the fixture does not delete it.
  KrDbDatabase* host_ = nullptr;
};

TEST_F(UnderlayInfoTest, TheListHoldsEveryDrawingsUnderlaysOnceThroughACycle) {
  UnderlayInfoList list(KrDbPdfDefinition::desc());
  std::map<KrDbObjectId, UnderlayInfo*> map;
  // Before initialize() both calls must refuse, rather than pass for a list that is merely empty.
  EXPECT_EQ(list.getUnderlayInfoMap(map), UnderlayInfoList::kNotInitialized);
  EXPECT_FALSE(list.processChanges());

  ASSERT_TRUE(list.initialize(false));
  // The keys are read from the drawings instead of being written out here, since PDFATTACH chooses
  // them.
  std::wstring const own = Keys(host_).at(0);
  std::wstring const attached = Keys(Loaded(Block(*host_, L"A"))).at(0);
  // B can be reached from the host and from A, and A again from B, yet three names are expected,
  // not four or more: the host's own, then A's, then B's.
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{own, L"A|" + attached, L"B|" + attached}));
  ASSERT_EQ(list.getUnderlayInfoMap(map), Korv::eOk);
  EXPECT_EQ(map.size(), 3u);

  UnderlayInfo const& inA = **(list.begin() + 1);
  EXPECT_STREQ(inA.baseName(), attached.c_str());
  EXPECT_EQ(inA.xrefBtrObjId(), Block(*host_, L"A"));
  EXPECT_EQ(inA.savedPath(), std::wstring(L"plan.pdf"));
  EXPECT_EQ(inA.status(), UnderlayInfo::kLoaded);
  // One PDFATTACH in a.dwg made one reference.
  EXPECT_EQ(inA.entityCount(), 1);
  EXPECT_FALSE(inA.isLocked());
  EXPECT_TRUE((*list.begin())->xrefBtrObjId().isNull());

  // A copy has infos of its own.
  UnderlayInfoList copy = list;
  (*copy.begin())->setStatus(UnderlayInfo::kWantUnload, true);
  // The status was marked on the copy, so a shared info would show a change bit here.
  EXPECT_EQ((*list.begin())->changeFields(), 0);
  list.clear();
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(list.getUnderlayInfoMap(map), UnderlayInfoList::kNotInitialized);
}

TEST_F(UnderlayInfoTest, EditsAreAppliedToTheDrawingThatHoldsEachDefinition) {
  UnderlayInfoList list(KrDbPdfDefinition::desc());
  ASSERT_TRUE(list.initialize(false));
  // These references point into the list's infos and are valid until the next initialize(), which
  // destroys them.
  UnderlayInfo& own = **list.begin();
  UnderlayInfo& inA = **(list.begin() + 1);

  // The base name is the key a rename changes, in the attached drawing.
  inA.setName(L"A|renamed", true);
  // One info changes in the host and one in A, so a single processChanges() has to write to two
  // databases.
  own.setStatus(UnderlayInfo::kWantUnload, true);
  EXPECT_TRUE(list.processChanges());
  EXPECT_EQ(Keys(Loaded(Block(*host_, L"A"))), std::vector<std::wstring>{L"renamed"});
  EXPECT_FALSE(IsLoaded(own.id()));
  // A rename alone moves the dictionary key; the definition keeps its id and stays loaded.
  EXPECT_TRUE(IsLoaded(inA.id()));

  own.setStatus(UnderlayInfo::kWantReload, true);
  EXPECT_TRUE(own.processChanges());
  EXPECT_TRUE(IsLoaded(own.id()));

  // A new saved path that names no file: the underlay is no longer loaded.
  own.setSavedPath(L"gone.pdf", true);
  // The status bit is still set from the reload above, so the wanted state goes back to nothing;
  // otherwise the reload would be applied again along with the path.
  own.setStatus(UnderlayInfo::kWantNothing, false);
  // The failure comes after the path was stored: the fresh list below reads gone.pdf from the
  // definition.
  EXPECT_FALSE(own.processChanges()) << "loading again failed";
  ASSERT_TRUE(list.initialize(false));
  EXPECT_EQ((*list.begin())->savedPath(), std::wstring(L"gone.pdf"));
  EXPECT_EQ((*list.begin())->status(), UnderlayInfo::kNotLoadedFileNotFound);
}

TEST_F(UnderlayInfoTest, ADetachErasesTheDefinitionAndWhatShowsIt) {
  UnderlayInfoList list(KrDbPdfDefinition::desc());
  ASSERT_TRUE(list.initialize(false));
  UnderlayInfo& own = **list.begin();
  // Collected before the detach, while the definition can still be asked for the entities that
  // show it.
  KrDbObjectIdArray shown;
  {
    KrDbUnderlayDefinition* definition = nullptr;
    ASSERT_EQ(krdbOpenObject(definition, own.id(), KrDb::kForRead), Korv::eOk);
    ASSERT_EQ(ZdxUtil::UnderlayRef::getEntities(definition, shown), Korv::eOk);
    // Closed before processChanges(), which has to open the definition itself to erase it.
    definition->close();
  }
  ASSERT_EQ(shown.size(), 1u);
  own.setStatus(UnderlayInfo::kWantDetach, true);
  EXPECT_TRUE(own.processChanges());
  for (KrDbObjectId const id : {own.id(), shown[0]}) {
    KrDbObject* object = nullptr;
    // The last argument lets erased objects open; an erased object keeps its id, so its state can
    // still be read.
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForRead, true), Korv::eOk);
    EXPECT_TRUE(object->isErased());
    object->close();
  }
  ASSERT_TRUE(list.initialize(false));
  // What remains are the underlays of A and B, which the host's detach must not touch.
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
