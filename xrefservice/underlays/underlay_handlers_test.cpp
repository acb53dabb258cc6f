// The underlay handlers over drawings on disk: a host drawing with its own
// PDF underlay and an attached drawing with one of its own, made with the
// host's commands.

#include "xrefservice/underlays/underlay_handlers.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/db/database_reactor.h"
#include "host/db/dictionary.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"
#include "host/underlays/underlay_status.h"
#include "host/util/strings.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

namespace Samples = Korv::Underlays::Testing;
using Attachment::FileData;
using Attachment::FileType;

// Both keys are read from the class descriptors, which is how the handlers name a kind. The
// deep-nest test spells the PDF key out as KORV_PDFDEFINITIONS in its drawing text, so the two
// must agree for FirstDefinition to find anything there.
KrString const kPdf = KrDbUnderlayDefinition::dictionaryKey(KrDbPdfDefinition::desc());
KrString const kDwf = KrDbUnderlayDefinition::dictionaryKey(KrDbDwfDefinition::desc());

// The first definition of the class dictionary, or null.
KrDbObjectId FirstDefinition(KrDbDatabase const& database, KrString const& key) {
  KrDbDictionary* dictionary = nullptr;
  // GetDictId gives a null id when the class dictionary is missing, so the open fails and the
  // caller gets the same null id as for an empty dictionary.
  if (krdbOpenObject(dictionary, ZdxUtil::UnderlayDictionary::GetDictId(key, &database), KrDb::kForRead) != Korv::eOk) {
    return {};
  }
  // The id is taken by value while the dictionary is open, as the entries are not to be used after
  // the close.
  KrDbObjectId const id = dictionary->entries().empty() ? KrDbObjectId() : dictionary->entries().front().id;
  dictionary->close();
  return id;
}

// False also when the definition does not open, so a false answer alone does not show that the id
// is still valid.
bool IsLoaded(KrDbObjectId id) {
  KrDbUnderlayDefinition* definition = nullptr;
  if (krdbOpenObject(definition, id, KrDb::kForRead) != Korv::eOk) return false;
  bool const loaded = definition->isLoaded();
  definition->close();
  return loaded;
}

// Counts the objects the database reports modified.
class ModifiedLog : public KrDbDatabaseReactor {
 public:
  // Keeps ids rather than object pointers, one per notice, so an object may appear more than once;
  // the tests search the list and do not count it. The log is a local of the test, so it has to be
  // removed from the database before it goes out of scope.
  void objectModified(KrDbDatabase const*, KrDbObject const* object) override { ids.push_back(object->objectId()); }
  std::vector<KrDbObjectId> ids;
};

// A PDF definition whose host load throws.
class ThrowingPdfDefinition : public KrDbPdfDefinition {
 protected:
  // Throws from inside the host's load, the one place where Reload is documented to drop an
  // exception.
  Korv::Underlays::UnderlayItems ReadItems(std::string const&, std::string const&) const override {
    throw std::runtime_error("the reader gave up");
  }
};

class UnderlayHandlers : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
    Project().Drawing("a.dwg");
    Project().WriteText("Level 2.pdf", Samples::PdfFile(3));
    Project().WriteText("a-sheets.dwfx", Samples::DwfxPackage({"S-1"}));
    // The attached drawing gets a DWF underlay of its own.
    Project().Write();
    // a.dwg gets its underlay and is saved before host.dwg is opened, because the host drawing
    // loads the attachment from disk. Opened the other way round, the loaded a.dwg would have no
    // DWF definition for dwf_.
    Run(L"OPEN \"" + Project().Host("a.dwg") + L"\"");
    Run(L"DWFATTACH a-sheets.dwfx S-1");
    Run(L"QSAVE");
    Run(L"CLOSE");
    Run(L"OPEN \"" + Project().Host("host.dwg") + L"\"");
    // Borrowed from the current document, so it is good as long as host.dwg stays open.
    host_ = krDocManagerPtr()->curDocument()->database();
    // Attaches page 3, the last page of the sample. The host names the entry after file and item,
    // which gives the key "Level 2-3" that later tests expect.
    Run(L"PDFATTACH \"Level 2.pdf\" 3");
    pdf_ = FirstDefinition(*host_, kPdf);
    a_ = Block(*host_, L"A");
    // Looked up in the attached drawing's own database; the host drawing has no DWF dictionary.
    dwf_ = FirstDefinition(*Loaded(a_), kDwf);
    // A fatal failure here keeps the test body from running with null ids.
    ASSERT_FALSE(pdf_.isNull());
    ASSERT_FALSE(dwf_.isNull());
  }

  // Clearing the command line first limits the failure message to the output of this command. The
  // fatal assertion leaves this function but not its caller, so SetUp goes on after a failed
  // command and relies on its null checks.
  void Run(std::wstring const& line) {
    Korv::App::CommandLine::Clear();
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(line), kEdNormal)
        << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(Korv::App::CommandLine::Text());
  }

  Util::AbsoluteFilePath PathOf(std::string const& relative) { return Util::AbsoluteFilePath(Project().Host(relative)); }

  KrDbDatabase* host_ = nullptr;
  KrDbObjectId pdf_;
  KrDbObjectId a_;
  KrDbObjectId dwf_;
};

TEST_F(UnderlayHandlers, DefinitionsAreListedByKindAndFoundByPathInTheirDrawing) {
  // The stale record shows that the list is replaced and not appended to: one record is expected
  // afterwards, not two.
  std::vector<FileData> records{FileData(L"stale")};
  ASSERT_EQ(ZdxUtil::UnderlayDictionary::getDefinitions(host_, records), Korv::eOk);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].KrdbObjectId(), pdf_);
  EXPECT_EQ(records[0].FileType(), FileType::PdfUnderlay);
  ASSERT_EQ(ZdxUtil::UnderlayDictionary::getDefinitions(Loaded(a_), records), Korv::eOk);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileType(), FileType::DwfUnderlay);
  // A database without underlay dictionaries gives eOk and also empties the list left by the call
  // before.
  KrDbDatabase const empty;
  EXPECT_EQ(ZdxUtil::UnderlayDictionary::getDefinitions(&empty, records), Korv::eOk);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(ZdxUtil::UnderlayDictionary::getDefinitions(nullptr, records), ZdxUtil::kUnderlayNoHost);

  // The file is "Level 2.pdf", so this match depends on path equality ignoring case.
  EXPECT_EQ(ZdxUtil::UnderlayDef::ObjectId(kPdf, PathOf("level 2.PDF"), host_), pdf_);
  EXPECT_TRUE(ZdxUtil::UnderlayDef::ObjectId(kDwf, PathOf("a-sheets.dwfx"), host_).isNull());  // not the host's
  EXPECT_TRUE(ZdxUtil::UnderlayDef::ObjectId(kPdf, PathOf("other.pdf"), host_).isNull());
  // With a null database the id's own database is searched, so the PDF id is found under the PDF
  // key and not under the DWF key.
  EXPECT_TRUE(ZdxUtil::UnderlayDictionary::Has(kPdf, pdf_, nullptr));
  EXPECT_FALSE(ZdxUtil::UnderlayDictionary::Has(kDwf, pdf_, nullptr));
  EXPECT_FALSE(ZdxUtil::UnderlayDictionary::Has(KrString(), pdf_, host_));
}

// A definition saved with a relative name is found against a base folder;
// the plain form compares the name the host found (its active name).
TEST_F(UnderlayHandlers, RelativeSavedNamesAreCombinedWithTheBaseFolder) {
  KrDbUnderlayDefinition* definition = nullptr;
  ASSERT_EQ(krdbOpenObject(definition, pdf_, KrDb::kForWrite), Korv::eOk);
  definition->setSourceFileName(L"plans\\Level 3.pdf");  // names no file: no active name
  definition->close();
  std::wstring const base = Project().Host("");
  // The saved name plans\Level 3.pdf is joined to the base folder and then equals this path apart
  // from case. The next look-up leaves out the plans folder and finds nothing, so a matching file
  // name alone is not enough.
  EXPECT_EQ(ZdxUtil::UnderlayDef::ObjectId(kPdf, host_, base + L"\\PLANS\\level 3.pdf", base), pdf_);
  EXPECT_TRUE(ZdxUtil::UnderlayDef::ObjectId(kPdf, host_, base + L"\\Level 3.pdf", base).isNull());
  EXPECT_TRUE(ZdxUtil::UnderlayDef::ObjectId(KrString(), host_, base + L"\\plans\\Level 3.pdf", base).isNull());
}

TEST_F(UnderlayHandlers, DisplayNamesByKeyAndByPathCarryTheAttachedDrawingsBlockName) {
  // By key the text is the dictionary entry, "Level 2-3"; by path it is put together from the file
  // name and the item name, "Level 2 - 3". The spaces around the dash tell which form made a name.
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kPdf, KrDbObjectId(), pdf_), L"Level 2-3");
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(KrDbObjectId(), PathOf("Level 2.pdf"), pdf_), L"Level 2 - 3");
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kDwf, a_, dwf_), L"A|a-sheets-S-1");
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(a_, PathOf("a-sheets.dwfx"), dwf_), L"A|a-sheets - S-1");
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kPdf, PathOf("Level 2.pdf"), host_), L"Level 2-3");
  // Found by path in the attached drawing, named as the host drawing shows it.
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kDwf, PathOf("a-sheets.dwfx"), Loaded(a_)), L"A|a-sheets-S-1");
  // The id is not in the PDF dictionary, so the result is wholly empty, without even the "A|"
  // prefix.
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kPdf, a_, dwf_), L"");  // wrong kind
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kPdf, KrDbObjectId(), KrDbObjectId()), L"");
}

TEST_F(UnderlayHandlers, ListReloadGivesOneStatusPerRecordAndTheFirstFailure) {
  Project().WriteText("Level 2.pdf", Samples::PdfFile(2));  // page 3 is gone
  // One record for each outcome: a load that works, a null id, and a load that fails because item
  // 3 is gone.
  std::vector<FileData> records{FileData(Attachment::FileIdentifier(dwf_, FileType::DwfUnderlay)),
                                FileData(Attachment::FileIdentifier(KrDbObjectId(), FileType::PdfUnderlay)),
                                FileData(Attachment::FileIdentifier(pdf_, FileType::PdfUnderlay))};
  // Four old statuses for three records; the comparison below passes only if the list is cut to
  // one status per record.
  std::vector<Korv::ErrorStatus> statuses{Korv::eOk, Korv::eOk, Korv::eOk, Korv::eOk};
  ModifiedLog log;
  host_->addReactor(&log);
  // The null id at index 1 fails before the missing item at index 2, so its status is the result.
  // The third status is still filled in, which shows that the walk goes on after a failure.
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(records, statuses), Korv::eNullObjectId);
  host_->removeReactor(&log);
  // The attached drawing's underlay reloaded: its instance in the host
  // drawing is regenerated.
  KrDbBlockTableRecord* block = nullptr;
  ASSERT_EQ(krdbOpenObject(block, a_, KrDb::kForRead), Korv::eOk);
  KrDbObjectIdArray instances;
  block->getBlockReferenceIds(instances);
  block->close();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_NE(std::find(log.ids.begin(), log.ids.end(), instances[0]), log.ids.end());
  EXPECT_EQ(statuses, (std::vector<Korv::ErrorStatus>{Korv::eOk, Korv::eNullObjectId, Korv::Underlays::eItemNotFound}));
  // The record was built from an id and a type, so its name and path were filled in by the reload.
  EXPECT_EQ(records[0].DisplayName(), L"A|a-sheets-S-1");
  EXPECT_EQ(records[0].FullFileName(), Project().Host("a-sheets.dwfx"));
  EXPECT_TRUE(records[1].KrdbObjectId().isNull());
  EXPECT_FALSE(records[1].IsFileTypeSet());
  // A failed load keeps the record and still names it.
  EXPECT_EQ(records[2].KrdbObjectId(), pdf_);
  EXPECT_EQ(records[2].DisplayName(), L"Level 2-3");
  EXPECT_FALSE(IsLoaded(pdf_));

  // Unloading the attached drawing lets its database go, and with it its
  // definitions: their ids are stale, so their records are cleared.
  std::vector<FileData> inUnloaded{FileData(Attachment::FileIdentifier(dwf_, FileType::DwfUnderlay))};
  Run(L"-XREF Unload A");
  // The stale id fails at the open, so it counts as a failure, unlike status 3 for a definition
  // whose attached drawing is not resolved.
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(inUnloaded, statuses), Korv::eUnknownObjectId);
  EXPECT_EQ(statuses, std::vector<Korv::ErrorStatus>{Korv::eUnknownObjectId});
  EXPECT_TRUE(inUnloaded[0].KrdbObjectId().isNull());
  std::vector<FileData> none;
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(none, statuses), Korv::eOk);
  EXPECT_TRUE(statuses.empty());
}

TEST_F(UnderlayHandlers, ReloadOfADefinitionLoadsAndMarksWhatShowsItModified) {
  // The record has a path alone, so the definition is looked up in the host's PDF dictionary.
  // Unloading before the log is attached keeps these changes out of it and gives the reload
  // something to load.
  ASSERT_EQ(ZdxUtil::UnderlayRef::Unload(host_, FileData(PathOf("Level 2.pdf"))), Korv::eOk);  // no id, no type: PDF
  EXPECT_FALSE(IsLoaded(pdf_));
  ModifiedLog log;
  host_->addReactor(&log);
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(pdf_), Korv::eOk);
  host_->removeReactor(&log);
  EXPECT_TRUE(IsLoaded(pdf_));
  KrDbObjectIdArray entities;
  KrDbUnderlayDefinition* definition = nullptr;
  ASSERT_EQ(krdbOpenObject(definition, pdf_, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(ZdxUtil::UnderlayRef::getEntities(definition, entities), Korv::eOk);
  EXPECT_EQ(ZdxUtil::UnderlayRef::getEntityCount(definition), 1);
  definition->close();
  ASSERT_EQ(entities.size(), 1u);
  // Both the definition and the entity that shows it must be reported.
  EXPECT_NE(std::find(log.ids.begin(), log.ids.end(), pdf_), log.ids.end());
  EXPECT_NE(std::find(log.ids.begin(), log.ids.end(), entities[0]), log.ids.end());
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(KrDbObjectId()), ZdxUtil::kUnderlayNullId);
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(nullptr, false), ZdxUtil::kUnderlayNullDefinition);
  EXPECT_EQ(ZdxUtil::UnderlayRef::getEntityCount(nullptr), 0);
}

TEST_F(UnderlayHandlers, AHostLoadThatThrowsCountsAsLoadedAndStillRefreshes) {
  // Lives on the stack and is in no database, so it has no entities to refresh; the call still has
  // to run to its end and return eOk.
  ThrowingPdfDefinition definition;
  definition.setSourceFileName(Project().Host("Level 2.pdf").c_str());
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(&definition, true), Korv::eOk);
}

TEST_F(UnderlayHandlers, SetNameRenamesInTheGivenDrawingsClassDictionaryOnly) {
  EXPECT_TRUE(ZdxUtil::UnderlayDictionary::SetName(host_, kPdf, L"Level 2-3", L"Consultant"));
  // The name by key is the dictionary entry itself, so it follows the rename at once.
  EXPECT_EQ(ZdxUtil::UnderlayRef::DisplayName(kPdf, KrDbObjectId(), pdf_), L"Consultant");
  // This entry exists in the attached drawing, so the false result shows that attached drawings
  // are not searched.
  EXPECT_FALSE(ZdxUtil::UnderlayDictionary::SetName(host_, kDwf, L"a-sheets-S-1", L"Other"));  // no DWF dictionary
  EXPECT_FALSE(ZdxUtil::UnderlayDictionary::SetName(host_, kPdf, L"missing", L"Other"));
  EXPECT_FALSE(ZdxUtil::UnderlayDictionary::SetName(nullptr, kPdf, L"Consultant", L"Other"));
}

// A PDF underlay shown from the bottom of blocks nested 50,000 deep (each
// inserting the next, the first in model space): reloading it marks the
// model-space reference at the top modified, without the climb through
// the nest running out of stack.
class DeeplyNestedUnderlay : public KrxTesting::XrefProjectTest {};

TEST_F(DeeplyNestedUnderlay, AReloadClimbsTheWholeNestToTheLayout) {
  constexpr int kDepth = 50000;
  Project().WriteText("Level 2.pdf", Samples::PdfFile(1));
  std::string blocks;
  // B0 inserts B1, B1 inserts B2, and so on to B49999, which holds the PDF reference instead of
  // another insert.
  for (int i = 0; i < kDepth; ++i) {
    std::string const inner =
        i + 1 < kDepth ? R"({"type": "blockReference", "block": "B)" + std::to_string(i + 1) + R"("})"
                       : R"({"class": "KrDbPdfReference", "dxfName": "PDFUNDERLAY", "handle": "1",)"
                         R"( "items": [{"id": "2"}], "type": "object"})";
    blocks += R"(, {"name": "B)" + std::to_string(i) + R"(", "entities": [)" + inner + "]}";
  }
  // The links run both ways by handle: reference 1 names definition 2 in its items, and definition
  // 2 lists reference 1 among its reactors.
  Project().WriteText("deep.dwg",
                      R"({"format": "korv-drawing", "version": 2, "layers": [{"name": "0"}], "blocks": [)"
                      R"({"name": "*Model_Space", "entities": [{"type": "blockReference", "block": "B0"}]},)"
                      R"( {"name": "*Paper_Space", "entities": []})" +
                          blocks +
                          R"(], "namedObjects": [{"class": "KrDbDictionary", "key": "KORV_PDFDEFINITIONS", "entries": [)"
                          R"({"class": "KrDbPdfDefinition", "dxfName": "PDFDEFINITION", "handle": "2", "key": "Level 2-1",)"
                          R"( "items": [{"string": "Level 2.pdf"}, {"string": "1"}, {"bool": false}], "reactors": ["1"]}]}]})");
  KrDbDatabase& drawing = Open("deep.dwg");
  KrDbObjectId const pdf = FirstDefinition(drawing, kPdf);
  ASSERT_FALSE(pdf.isNull());
  KrDbObjectIdArray top;
  {
    KrDbBlockTableRecord* first = nullptr;
    ASSERT_EQ(krdbOpenObject(first, Block(drawing, L"B0"), KrDb::kForRead), Korv::eOk);
    // B0 is inserted once, in model space, so exactly one id is expected: the reference at the top
    // of the nest.
    ASSERT_EQ(first->getBlockReferenceIds(top, true), Korv::eOk);
    first->close();
  }
  ASSERT_EQ(top.size(), 1u);
  ModifiedLog log;
  drawing.addReactor(&log);
  EXPECT_EQ(ZdxUtil::UnderlayRef::Reload(pdf), Korv::eOk);
  drawing.removeReactor(&log);
  // The PDF reference sits 50,000 inserts below model space, so finding this id in the log proves
  // that the climb got all the way up.
  EXPECT_NE(std::find(log.ids.begin(), log.ids.end(), top[0]), log.ids.end());
}

}  // namespace
