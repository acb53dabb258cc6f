// The underlay commands from scripts: what each makes or changes in the
// drawing, undo and redo of each, and drawing files that keep underlays.

#include "host/underlays/underlay_commands.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "host/underlays/testing/command_test.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"

namespace {

namespace Samples = Korv::Underlays::Testing;
using EntryList = std::vector<std::pair<std::wstring, KrDbObjectId>>;
constexpr const wchar_t* kPdfKey = L"KORV_PDFDEFINITIONS";

// What a definition says of itself.
struct State {
  bool loaded = false;
  std::wstring item;
  std::wstring active;
  KrDbObjectIdArray entities;
};

// Copies what it needs and closes the definition, so that later commands can open it for write and
// the ledger finds nothing left open. A definition that does not open gives the default State: not
// loaded, without entities.
State StateOf(KrDbObjectId id) {
  State state;
  KrDbUnderlayDefinition* definition = nullptr;
  if (krdbOpenObject(definition, id, KrDb::kForRead) != Korv::eOk) return state;
  state.loaded = definition->isLoaded();
  state.item = definition->getItemName();
  KrString active;
  definition->getActiveFileName(active);
  state.active = active.str();
  Tellwick::Korvan::Core::Xrefs::Utils::getUnderlayEntities(definition, state.entities);
  definition->close();
  return state;
}

// Gives a null id when the reference does not open, which then fails a comparison with a real
// definition's id.
KrDbObjectId DefinitionShownBy(KrDbObjectId referenceId) {
  KrDbUnderlayReference* reference = nullptr;
  if (krdbOpenObject(reference, referenceId, KrDb::kForRead) != Korv::eOk) return {};
  KrDbObjectId const id = reference->definitionId();
  reference->close();
  return id;
}

// Each test starts with a saved host.dwg and two files beside it: a PDF of three pages and a DWFx
// package with the sheets S-1 and S-2. The script lines can therefore name both files without a
// folder.
class UnderlayCommands : public Samples::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    folder_.Write("consultant.pdf", Samples::PdfFile(3));
    folder_.Write("set.dwfx", Samples::DwfxPackage({"S-1", "S-2"}));
  }
};

TEST_F(UnderlayCommands, AttachMakesADefinitionAndAReferenceAndUndoAndRedoTakeThemBackAndForth) {
  ASSERT_EQ(Run(L"PDFATTACH consultant.pdf 2"), kEdNormal) << Util::MakeNarrowString(output_);
  EntryList const made = Entries(kPdfKey);
  ASSERT_EQ(made.size(), 1u);
  // The file name without its extension, a hyphen and the page.
  EXPECT_EQ(made[0].first, L"consultant-2");
  std::vector<KrDbObjectId> const references = ModelSpace(KrDbPdfReference::desc());
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(DefinitionShownBy(references[0]), made[0].second);
  State const state = StateOf(made[0].second);
  EXPECT_TRUE(state.loaded);
  EXPECT_EQ(state.item, L"2");
  EXPECT_EQ(state.active, folder_.Host(L"consultant.pdf"));
  // Looks at the link from the definition's side, where DefinitionShownBy looked from the
  // reference's.
  EXPECT_EQ(state.entities, KrDbObjectIdArray{references[0]});

  // The same file and page again: one more reference to the same definition.
  ASSERT_EQ(Run(L"PDFATTACH consultant.pdf 2"), kEdNormal);
  EXPECT_EQ(Entries(kPdfKey).size(), 1u);
  EXPECT_EQ(StateOf(made[0].second).entities.size(), 2u);

  // Each attach is one undo step, so two steps take back both references and the definition. The
  // single REDO then brings back only the first attach, which is why one reference is expected
  // below.
  ASSERT_EQ(Run(L"UNDO 2"), kEdNormal);
  EXPECT_TRUE(Entries(kPdfKey).empty());
  EXPECT_TRUE(ModelSpace(KrDbUnderlayReference::desc()).empty());
  ASSERT_EQ(Run(L"REDO"), kEdNormal);
  // The ids are compared along with the keys, so redo must restore the same objects and not make
  // new ones.
  EXPECT_EQ(Entries(kPdfKey), made);
  EXPECT_EQ(StateOf(made[0].second).entities, KrDbObjectIdArray{references[0]});
}

TEST_F(UnderlayCommands, AttachOfAFileThatDoesNotLoadFailsAndLeavesNothing) {
  folder_.Write("empty.pdf", "");
  folder_.MakeFolder("folder.pdf");
  struct Case {
    const wchar_t* line;
    const wchar_t* said;
  };
  // The cases fail at different depths. The empty name is refused before the disk is asked, while
  // page 4 and sheet S-9 fail only in load, after the definition has entered its dictionary, so
  // those two show that the host rolls back. Each text is sought as a part of the output, since
  // the message may have the folder in front of the file name.
  Case const cases[] = {
      {L"PDFATTACH consultant.pdf 4", L"consultant.pdf: has no page 4 (it has 3)."},
      {L"PDFATTACH missing.pdf 1", L"missing.pdf: file not found."},
      {L"PDFATTACH empty.pdf 1", L"empty.pdf: is empty."},
      {L"PDFATTACH folder.pdf 1", L"folder.pdf: is a folder, not a file."},
      {L"DWFATTACH set.dwfx S-9", L"set.dwfx: has no sheet S-9 (it has 2)."},
      {L"PDFATTACH \"\" 1", L"A file name is needed."},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Run(c.line), kEdError) << Util::MakeNarrowString(c.line);
    EXPECT_NE(output_.find(c.said), std::wstring::npos) << Util::MakeNarrowString(output_);
    // All cases run in one session, so something left behind by one would also show up in those
    // after it.
    EXPECT_TRUE(Entries(kPdfKey).empty());
    EXPECT_TRUE(Entries(L"KORV_DWFDEFINITIONS").empty());
    EXPECT_TRUE(ModelSpace(KrDbUnderlayReference::desc()).empty());
  }
}

TEST_F(UnderlayCommands, UnloadReloadAndDetachChangeTheDefinitionAndUndoPutsItBack) {
  ASSERT_EQ(Run(L"DWFATTACH set.dwfx \"\""), kEdNormal);  // the first sheet
  EntryList const made = Entries(L"KORV_DWFDEFINITIONS");
  ASSERT_EQ(made.size(), 1u);
  // The empty answer was replaced by the package's first sheet, S-1, before the key was made from
  // "set" and the sheet.
  EXPECT_EQ(made[0].first, L"set-S-1");
  KrDbObjectId const id = made[0].second;

  // The key is typed in lower case on purpose: names are matched without regard to case.
  ASSERT_EQ(Run(L"-DWF Unload set-s-1"), kEdNormal);
  EXPECT_FALSE(StateOf(id).loaded);
  ASSERT_EQ(Run(L"U"), kEdNormal);
  EXPECT_TRUE(StateOf(id).loaded);

  // The file changes under the drawing: a reload reports it and leaves the
  // definition unloaded; the command itself ends normally.
  folder_.Write("set.dwfx", Samples::DwfxPackage({"S-2"}));
  ASSERT_EQ(Run(L"-DWF Reload *"), kEdNormal);
  // The line is built from the definition's key, then the full host path, then the cause.
  EXPECT_NE(output_.find(L"set-S-1: " + folder_.Host(L"set.dwfx") + L": has no sheet S-1"), std::wstring::npos)
      << Util::MakeNarrowString(output_);
  EXPECT_FALSE(StateOf(id).loaded);

  // An unknown name is an error and changes nothing, so the next line still finds the definition.
  EXPECT_EQ(Run(L"-DWF Detach other"), kEdError);
  ASSERT_EQ(Run(L"-DWF Detach set-S-1"), kEdNormal);
  EXPECT_TRUE(Entries(L"KORV_DWFDEFINITIONS").empty());
  EXPECT_TRUE(ModelSpace(KrDbUnderlayReference::desc()).empty());
  // Takes back the Detach that succeeded: the definition returns under its old id and the
  // reference with it.
  ASSERT_EQ(Run(L"U"), kEdNormal);
  EXPECT_EQ(Entries(L"KORV_DWFDEFINITIONS"), made);
  EXPECT_EQ(StateOf(id).entities.size(), 1u);
}

TEST_F(UnderlayCommands, DrawingFilesKeepUnderlaysTheirReferencesAndTheUnloadedState) {
  ASSERT_EQ(Run(L"PDFATTACH consultant.pdf 3"), kEdNormal);
  ASSERT_EQ(Run(L"DWFATTACH set.dwfx S-2"), kEdNormal);
  // Unloaded before the save, so that the state is written to the drawing file and can be checked
  // after reopening.
  ASSERT_EQ(Run(L"-DWF Unload *"), kEdNormal);
  ASSERT_EQ(Run(L"QSAVE"), kEdNormal);
  ASSERT_EQ(Run(L"CLOSE"), kEdNormal);
  // Removed while the drawing is closed, so that opening it is the first time the loss can be
  // noticed.
  std::filesystem::remove(folder_.Native("consultant.pdf"));
  ASSERT_EQ(Run(L"OPEN \"" + folder_.Host(L"host.dwg") + L"\""), kEdNormal) << Util::MakeNarrowString(output_);

  // Everything is looked up again, since the ids taken before CLOSE belonged to a drawing that is
  // gone.
  EntryList const pdf = Entries(kPdfKey);
  EntryList const dwf = Entries(L"KORV_DWFDEFINITIONS");
  ASSERT_EQ(pdf.size(), 1u);
  ASSERT_EQ(dwf.size(), 1u);
  // The PDF file is gone: the drawing opens and its underlay is not loaded.
  State const page = StateOf(pdf[0].second);
  EXPECT_FALSE(page.loaded);
  // The PDF is gone, so the page number and the reference can only have come from the drawing
  // file.
  EXPECT_EQ(page.item, L"3");
  EXPECT_EQ(page.entities.size(), 1u);
  // Saved unloaded, read unloaded, though its file is there.
  State const sheet = StateOf(dwf[0].second);
  EXPECT_FALSE(sheet.loaded);
  // The active name is known although the sheet is not loaded.
  EXPECT_EQ(sheet.active, folder_.Host(L"set.dwfx"));
  // With the package still in place, a reload is enough to bring the sheet back, and its reference
  // still points to the definition.
  ASSERT_EQ(Run(L"-DWF Reload *"), kEdNormal);
  EXPECT_TRUE(StateOf(dwf[0].second).loaded);
  std::vector<KrDbObjectId> const references = ModelSpace(KrDbDwfReference::desc());
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(DefinitionShownBy(references[0]), dwf[0].second);
}

// A drawing whose underlay file went bad while it was closed opens all the
// same; only that underlay stays unloaded, with the cause.
TEST_F(UnderlayCommands, ADrawingOpensWhateverBecameOfItsUnderlayFiles) {
  // Kept in memory, so that one case can write back the first half of the same bytes.
  std::string const pdf = Samples::PdfFile(3);
  ASSERT_EQ(Run(L"PDFATTACH consultant.pdf 3"), kEdNormal);
  ASSERT_EQ(Run(L"QSAVE"), kEdNormal);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const wchar_t* cause;
  };
  std::string const native = folder_.Native("consultant.pdf");
  // Half of the sample ends among its page objects, before the cross-reference table and trailer
  // that are written last. The two-page file is a good PDF, but the definition asks for page 3.
  Case const cases[] = {
      {"empty", [&] { folder_.Write("consultant.pdf", ""); }, L"is empty."},
      {"cut short", [&] { folder_.Write("consultant.pdf", pdf.substr(0, pdf.size() / 2)); },
       L"is not a PDF file, or is damaged."},
      {"fewer pages", [&] { folder_.Write("consultant.pdf", Samples::PdfFile(2)); }, L"has no page 3 (it has 2)."},
      {"a folder", [&] { std::filesystem::remove(native); folder_.MakeFolder("consultant.pdf"); },
       L"is a folder, not a file."},
  };
  for (Case const& c : cases) {
    // No case saves the drawing, so each one opens the same host.dwg with its definition of page
    // 3.
    ASSERT_EQ(Run(L"CLOSE"), kEdNormal);
    // Clears away a file or a folder alike, so each spoil starts from nothing. The remove in the
    // folder case then finds nothing, which is not an error for std::filesystem::remove.
    std::filesystem::remove_all(native);
    c.spoil();
    ASSERT_EQ(Run(L"OPEN \"" + folder_.Host(L"host.dwg") + L"\""), kEdNormal) << c.what;
    EntryList const entries = Entries(kPdfKey);
    ASSERT_EQ(entries.size(), 1u) << c.what;
    KrDbUnderlayDefinition* definition = nullptr;
    ASSERT_EQ(krdbOpenObject(definition, entries[0].second, KrDb::kForRead), Korv::eOk);
    EXPECT_FALSE(definition->isLoaded()) << c.what;
    EXPECT_EQ(definition->loadError(), folder_.Host(L"consultant.pdf") + L": " + c.cause) << c.what;
    // Closed before the next round, which closes the whole drawing.
    definition->close();
  }
}

}  // namespace

// A definition of an opened drawing gives its active name without reading
// its file; what only the read can tell (items, the cause of a failure,
// whether it loaded) is still there when asked for afterwards, in any order.
TEST_F(UnderlayCommands, ADefinitionFirstAskedItsActiveNameStillAnswersWhatItsFileHolds) {
  ASSERT_EQ(Run(L"PDFATTACH consultant.pdf 3"), kEdNormal);
  ASSERT_EQ(Run(L"QSAVE"), kEdNormal);
  struct Case {
    const char* what;
    std::string contents;
    std::size_t items;
    std::wstring error;
  };
  // An empty error stands for a file that loads, which the isLoaded() check relies on. The text
  // file gives no items but must name its cause.
  Case const cases[] = {
      {"three pages", Samples::PdfFile(3), 3, L""},
      {"not a PDF", "just some text", 0, folder_.Host(L"consultant.pdf") + L": is not a PDF file, or is damaged."},
  };
  for (Case const& c : cases) {
    // Asked first for the items, then for the error; and the other way round.
    for (bool const itemsFirst : {true, false}) {
      ASSERT_EQ(Run(L"CLOSE"), kEdNormal);
      // Written between CLOSE and OPEN, so the reopened definition meets the new contents.
      folder_.Write("consultant.pdf", c.contents);
      ASSERT_EQ(Run(L"OPEN \"" + folder_.Host(L"host.dwg") + L"\""), kEdNormal) << c.what;
      EntryList const entries = Entries(kPdfKey);
      ASSERT_EQ(entries.size(), 1u) << c.what;
      KrDbUnderlayDefinition* definition = nullptr;
      ASSERT_EQ(krdbOpenObject(definition, entries[0].second, KrDb::kForRead), Korv::eOk);
      KrString active;
      // Must stay the first question put to the definition, as the test is about what it answers
      // afterwards. The name is expected even for the file that is not a PDF.
      EXPECT_EQ(definition->getActiveFileName(active), Korv::eOk) << c.what;
      EXPECT_EQ(active.str(), folder_.Host(L"consultant.pdf")) << c.what;
      if (itemsFirst) {
        EXPECT_EQ(definition->fileItems().size(), c.items) << c.what;
      }
      EXPECT_EQ(definition->loadError(), c.error) << c.what;
      if (!itemsFirst) {
        EXPECT_EQ(definition->fileItems().size(), c.items) << c.what;
      }
      // Asked last in both orders, when the items and the error have already been read.
      EXPECT_EQ(definition->isLoaded(), c.error.empty()) << c.what;
      definition->close();
    }
  }
}
