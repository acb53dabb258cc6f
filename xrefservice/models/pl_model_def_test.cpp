// The model handlers on drawings made as a user makes them (MODELATTACH,
// references added to layouts and block definitions), each in a fresh host
// session with KrBIMUnderlayZdx.zdx on the module path.

#include "xrefservice/models/pl_model_def.h"

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/object_reactor.h"
#include "host/util/path.h"
#include "xrefservice/testing/host_session.h"
#include "host/db/transaction_manager.h"
#include "host/models/model_status.h"
#include "host/models/testing/model_session.h"
#include "xrefservice/models/pl_model_dictionary.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"

namespace {

using Korv::Models::Testing::ModelSessionTest;
namespace PLModelDef = ZdxUtil::PLModelDef;

// Counts the references that were opened for modify (marked) or erased.
class ReferenceWatch : public KrDbObjectReactor {
 public:
  // Adds an entry for every notice without removing duplicates, so comparing the whole vector also
  // checks the order and that each reference was marked once.
  void openedForModify(KrDbObject const* object) override { marked.push_back(object->objectId()); }
  // `erasing` is false when an object is brought back; only real erasures are recorded.
  void erased(KrDbObject const* object, bool erasing) override {
    if (erasing) erasedIds.push_back(object->objectId());
  }
  void Watch(KrDbObjectId id) {
    KrDbObject* object = nullptr;
    // A failed assertion here leaves Watch only, not the test that called it.
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForRead), Korv::eOk);
    object->addReactor(this);
    object->close();
  }
  std::vector<KrDbObjectId> marked;
  std::vector<KrDbObjectId> erasedIds;
};

// Sets up one drawing with two models. The office model is shown three times, in model space, in a
// layout and in a block definition, and the survey model once, in model space. The watch sits on
// all four references, so a test can tell which were touched and in which order.
class PLModelHandlers : public ModelSessionTest {
 protected:
  void SetUp() override {
    ModelSessionTest::SetUp();
    Run(L"MODELATTACH models\\office.pld \"\"");
    Run(L"MODELATTACH models\\survey.plc \"\"");
    office_ = ModelId(L"office");
    survey_ = ModelId(L"survey");
    // The two attach commands fill model space in order: entity 0 shows office, entity 1 shows
    // survey. The references added below lie in other blocks and do not shift these indexes.
    inModel_ = LastEntity(Drawing().modelSpaceId(), 0);
    inLayout_ = AddReference(BlockNamed(KrDbDatabase::kPaperSpace), office_);
    inBlock_ = AddReference(BlockNamed(L"Furniture"), office_);
    other_ = LastEntity(Drawing().modelSpaceId(), 1);
    // Watching starts after the references are made, so nothing from the setup itself lands in the
    // vectors.
    for (KrDbObjectId const id : {inModel_, inLayout_, inBlock_, other_}) watch_.Watch(id);
  }
  void TearDown() override {
    for (KrDbObjectId const id : {inModel_, inLayout_, inBlock_, other_}) {
      KrDbObject* object = nullptr;
      // The last argument also opens erased objects. Detach leaves erased references behind, and
      // the watch has to come off those too before the session ends.
      if (krdbOpenObject(object, id, KrDb::kForRead, true) != Korv::eOk) continue;
      object->removeReactor(&watch_);
      object->close();
    }
    ModelSessionTest::TearDown();
  }

  // Gives the entity at `index`, counted from 0, in the block's own order; a null id when the
  // block cannot be opened or has too few entities.
  KrDbObjectId LastEntity(KrDbObjectId block, std::size_t index) const {
    KrDbBlockTableRecord* record = nullptr;
    KrDbObjectId id;
    if (krdbOpenObject(record, block, KrDb::kForRead) != Korv::eOk) return id;
    if (index < record->entityIds().size()) id = record->entityIds()[index];
    record->close();
    return id;
  }

  // Makes a record that holds only the id and the file type, so any name found in it later was put
  // there by the code under test.
  Attachment::FileData Record(KrDbObjectId id) const {
    Attachment::FileData record(id);
    record.SetFileType(Attachment::FileType::PLModel);
    return record;
  }

  KrDbObjectId office_, survey_, inModel_, inLayout_, inBlock_, other_;
  ReferenceWatch watch_;
};

using Ids = std::vector<KrDbObjectId>;

TEST_F(PLModelHandlers, UnloadMarksTheReferencesInEveryBlockAndOnlyThose) {
  EXPECT_EQ(PLModelDef::Unload(office_), Korv::eOk);
  EXPECT_EQ(watch_.marked, (Ids{inModel_, inLayout_, inBlock_})) << "the survey's reference is untouched";
  EXPECT_EQ(Models()[0], (Korv::Models::Testing::ModelState{L"office", L"models\\office.pld", false, 3}));
  EXPECT_EQ(PLModelDef::Status(office_), Coffra::FileDataStatus::Unloaded);
  // Reload by id takes the unloaded definition back to Loaded, which the status on the next line
  // confirms.
  EXPECT_EQ(PLModelDef::Reload(office_), Korv::eOk);
  EXPECT_EQ(PLModelDef::Status(office_), Coffra::FileDataStatus::Loaded);

  EXPECT_EQ(PLModelDef::Unload(KrDbObjectId()), Korv::eNullObjectId);
  // A model reference is a valid id of the wrong class: the typed open refuses it, and Unload
  // passes that status on.
  EXPECT_EQ(PLModelDef::Unload(inModel_), Korv::eNotThatKindOfClass);
  // A null id belongs to no database, so the walk has no drawing to look through and says so,
  // where Unload above reports the null id itself.
  EXPECT_EQ(PLModelDef::ApplyToModelReferences(KrDbObjectId(), &PLModelDef::MarkModified), Korv::eNoDatabase);
  EXPECT_EQ(PLModelDef::ApplyToModelReferences(office_, {}), Korv::eInvalidInput);
}

TEST_F(PLModelHandlers, DetachErasesTheReferencesThenTheDefinitionAndUndoBringsThemBack) {
  EXPECT_EQ(PLModelDef::Detach(office_), Korv::eOk);
  // The survey's reference is missing from the list: only references that show the detached
  // definition are erased.
  EXPECT_EQ(watch_.erasedIds, (Ids{inModel_, inLayout_, inBlock_}));
  EXPECT_TRUE(office_.isErased());
  EXPECT_FALSE(other_.isErased());
  // The second call finds the definition erased, and the status of the failed open comes back in
  // place of eOk.
  EXPECT_EQ(PLModelDef::Detach(office_), Korv::eWasErased) << "an erased definition is not reached";
  EXPECT_EQ(PLModelDef::Detach(KrDbObjectId()), Korv::eNullObjectId);
}

TEST_F(PLModelHandlers, ReachesAReferenceOpenForWriteInsideTheDocumentsTransaction) {
  KrDbTransactionManager* const transactions = Drawing().transactionManager();
  ASSERT_NE(transactions->startTransaction(), nullptr);
  KrDbObject* held = nullptr;
  // Held for write by the transaction, this reference can still be reached through it. The check
  // below expects it exactly once, in its usual place between the other two.
  ASSERT_EQ(transactions->getObject(held, inLayout_, KrDb::kForWrite), Korv::eOk);
  EXPECT_EQ(PLModelDef::Unload(office_), Korv::eOk);
  EXPECT_EQ(watch_.marked, (Ids{inModel_, inLayout_, inBlock_}));
  transactions->endTransaction();

  // Open for write by someone outside any transaction: passed over, the
  // walk goes on; the definition open elsewhere keeps Detach from erasing
  // it, but its references go all the same.
  watch_.marked.clear();
  KrDbObject* other = nullptr;
  // This open bypasses the transaction manager, so the walk has no way to share the object and
  // must leave it out.
  ASSERT_EQ(krdbOpenObject(other, inLayout_, KrDb::kForWrite), Korv::eOk);
  EXPECT_EQ(PLModelDef::Unload(office_), Korv::eOk);
  EXPECT_EQ(watch_.marked, (Ids{inModel_, inBlock_}));
  other->close();

  KrDbObject* definition = nullptr;
  ASSERT_EQ(krdbOpenObject(definition, office_, KrDb::kForWrite), Korv::eOk);
  // The references are erased before the definition is opened, so the status reports the failed
  // open although the three references are already gone.
  EXPECT_EQ(PLModelDef::Detach(office_), Korv::eWasOpenForWrite);
  definition->close();
  EXPECT_EQ(watch_.erasedIds, (Ids{inModel_, inLayout_, inBlock_}));
  EXPECT_FALSE(office_.isErased());
}

TEST_F(PLModelHandlers, ListReloadGivesOneStatusPerRecordAndMarksTheReloadedOnesReferences) {
  // The definition is still loaded from the setup. Reload unloads it first and then has to find
  // the file again, which now fails.
  project_.Remove("models/survey.plc");
  std::vector<Attachment::FileData> records{Record(office_), Record(survey_), Record(KrDbObjectId()),
                                            Record(inModel_)};
  // Starts with a leftover entry to show that the list is replaced and not added to: four records
  // must give four statuses, not five.
  std::vector<Korv::ErrorStatus> statuses{Korv::eInvalidInput};
  // The result is the first failure in record order. Record 0 succeeds and record 1 lacks its
  // file, so the null id and the wrong class after it do not change the result.
  EXPECT_EQ(PLModelDef::Reload(records, statuses), Korv::Models::eModelFileNotFound);
  EXPECT_EQ(statuses, (std::vector<Korv::ErrorStatus>{Korv::eOk, Korv::Models::eModelFileNotFound,
                                                      Korv::eNullObjectId, Korv::eNotThatKindOfClass}));
  EXPECT_EQ(records[0].DisplayName(), L"office");
  EXPECT_EQ(records[0].FullFileName(), project_.Host("models/office.pld"));
  EXPECT_EQ(records[1].DisplayName(), L"survey") << "a failed load still names the record";
  EXPECT_EQ(records[1].KrdbObjectId(), survey_);
  EXPECT_TRUE(records[2].KrdbObjectId().isNull());
  EXPECT_TRUE(records[3].KrdbObjectId().isNull()) << "not a definition: cleared";
  EXPECT_EQ(watch_.marked, (Ids{inModel_, inLayout_, inBlock_, other_})) << "marked whatever the load gave";
  EXPECT_EQ(PLModelDef::Status(survey_), Coffra::FileDataStatus::NotFound);

  // A definition another reader holds cannot be upgraded: its record
  // carries the upgrade's status and no reference is marked.
  watch_.marked.clear();
  KrDbObject* reader = nullptr;
  ASSERT_EQ(krdbOpenObject(reader, office_, KrDb::kForRead), Korv::eOk);
  std::vector<Attachment::FileData> one{Record(office_)};
  // Which status a refused upgrade gives is left open; the test asks only that it is not eOk and
  // that the list carries the same one.
  Korv::ErrorStatus const upgrade = PLModelDef::Reload(one, statuses);
  reader->close();
  EXPECT_NE(upgrade, Korv::eOk);
  EXPECT_EQ(statuses, std::vector<Korv::ErrorStatus>{upgrade});
  EXPECT_TRUE(watch_.marked.empty());

  std::vector<Attachment::FileData> none;
  // `statuses` still holds the entry of the call before, so this also shows that an empty list of
  // records empties it.
  EXPECT_EQ(PLModelDef::Reload(none, statuses), Korv::eOk);
  EXPECT_TRUE(statuses.empty());
}

TEST_F(PLModelHandlers, FindsDefinitionsByPathAndNamesThem) {
  Util::AbsoluteFilePath const office(project_.Host("models/office.pld"));
  EXPECT_EQ(PLModelDef::ObjectId(office, &Drawing()), office_);
  // A path no definition uses gives a null id, not an error.
  EXPECT_EQ(PLModelDef::ObjectId(Util::AbsoluteFilePath(project_.Host("models/other.pld")), &Drawing()),
            KrDbObjectId());
  // This drawing is not attached to another, so its block id is null and the name has neither
  // prefix nor bar.
  EXPECT_EQ(PLModelDef::DisplayName(office, &Drawing()), L"office");
  // The prefix is simply the name of the block passed in; DisplayName does not check that it
  // belongs to an attached drawing.
  EXPECT_EQ(PLModelDef::DisplayName(Drawing().modelSpaceId(), office_), L"*Model_Space|office");

  // Only the id is given; file type, full name and status must all come from GetFileData.
  Attachment::FileData record(survey_);
  ASSERT_TRUE(PLModelDef::GetFileData(record));
  EXPECT_EQ(record.FileType(), Attachment::FileType::PLModel);
  EXPECT_EQ(record.FullFileName(), project_.Host("models/survey.plc"));
  EXPECT_EQ(record.FileDataStatus(), Coffra::FileDataStatus::Loaded);

  std::vector<Attachment::FileData> listed;
  EXPECT_EQ(ZdxUtil::PLModelDictionary::getDefinitions(&Drawing(), listed), Korv::eOk);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].KrdbObjectId(), survey_);

  // Changes the key the definition is stored under. NameAt reads that key, so the same id answers
  // with the new name at once.
  EXPECT_TRUE(ZdxUtil::PLModelDictionary::SetName(L"survey", L"Site survey"));
  EXPECT_EQ(ZdxUtil::PLModelDictionary::NameAt(survey_), L"Site survey");
  EXPECT_FALSE(ZdxUtil::PLModelDictionary::SetName(L"nothing", L"x"));
}

// Changes the saved name of one open definition and checks each step of FileName's choice. A
// relative name whose file exists gives the full path; a relative name without a file gives
// nothing; a rooted path and a URL come back as they are, although no file is found for them.
TEST_F(PLModelHandlers, FileNameFollowsTheActiveNameThenARootedSavedName) {
  KrDbPellanoModelDef* definition = nullptr;
  ASSERT_EQ(krdbOpenObject(definition, survey_, KrDb::kForWrite), Korv::eOk);
  struct Case {
    std::wstring saved;
    std::wstring expected;
  } const cases[] = {
      {L"models\\survey.plc", project_.Host("models/survey.plc")},
      {L"models\\gone.plc", L""},
      {project_.Host("elsewhere/gone.plc"), project_.Host("elsewhere/gone.plc")},
      {L"https://example.invalid/gone.plc", L"https://example.invalid/gone.plc"},
  };
  for (Case const& c : cases) {
    definition->setSourceFileName(c.saved.c_str());
    EXPECT_EQ(PLModelDef::FileName(definition), c.expected) << Util::MakeNarrowString(c.saved);
  }
  // The erased definition stays open until the close below, so its names can still be set and
  // read. The same relative name gave an empty string in the table above.
  definition->erase();
  definition->setSourceFileName(L"models\\gone.plc");
  EXPECT_EQ(PLModelDef::FileName(definition), L"models\\gone.plc") << "an erased definition gives its saved name";
  definition->close();
}

class PLModelDictionaryOnNewDrawing : public ModelSessionTest {};

// The order matters. Listing must come first, because it reports a missing dictionary and leaves
// it missing, while NameAt creates one even when the id it is asked about is no entry of it.
TEST_F(PLModelDictionaryOnNewDrawing, LookUpsMakeTheDictionary) {
  EXPECT_TRUE(PellanoModelDefFactory::getDefinitionDictionaryId(&Drawing()).isNull());
  std::vector<Attachment::FileData> listed;
  EXPECT_EQ(ZdxUtil::PLModelDictionary::getDefinitions(&Drawing(), listed), Korv::eNullObjectId)
      << "listing makes nothing";
  EXPECT_EQ(ZdxUtil::PLModelDictionary::NameAt(Drawing().modelSpaceId()), L"");
  EXPECT_FALSE(PellanoModelDefFactory::getDefinitionDictionaryId(&Drawing()).isNull());
}

}  // namespace

namespace {

class PLModelZombies : public ModelSessionTest {};

// Saves a drawing with a model, then opens it in a second session without the model module, so the
// definition arrives as a zombie. The list reload, the reload by id, the status, the walk and the
// detach must then all leave it in place.
TEST_F(PLModelZombies, AreNeverLoadedAndLeftAsTheyAre) {
  Run(L"MODELATTACH models\\office.pld \"\"");
  ASSERT_EQ(Drawing().saveAs(project_.Host("saved.dwg").c_str()), Korv::eOk);
  // Ends the first session before the second is set up, so the model classes registered in the
  // first are not carried over.
  session_.reset();
  session_.emplace(Korv::Models::Testing::ModelModuleSettings(false));
  ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"OPEN \"" + project_.Host("saved.dwg") + L"\""), kEdNormal);

  KrDbObjectId const office = ModelId(L"office");
  ASSERT_TRUE(PLModelDef::IsZombie(office));
  std::vector<Attachment::FileData> records{Attachment::FileData(office)};
  std::vector<Korv::ErrorStatus> statuses;
  // The list reload does not count a zombie as a failure: it clears the record and gives eOk,
  // where the reload by id below gives eObjectIsZombie.
  EXPECT_EQ(PLModelDef::Reload(records, statuses), Korv::eOk);
  EXPECT_EQ(statuses, std::vector<Korv::ErrorStatus>{Korv::eOk});
  EXPECT_TRUE(records[0].KrdbObjectId().isNull()) << "cleared";
  EXPECT_EQ(PLModelDef::Reload(office), Korv::eObjectIsZombie);
  EXPECT_EQ(PLModelDef::Status(office), Coffra::FileDataStatus::Unreferenced);
  EXPECT_EQ(PLModelDef::ApplyToModelReferences(office, &PLModelDef::Erase), Korv::eOk);
  // The zombie cannot be opened as a model definition, so Detach returns before it reaches the
  // erase.
  EXPECT_NE(PLModelDef::Detach(office), Korv::eOk);
  EXPECT_FALSE(office.isErased());
  // The dictionary still has the entry, but the zombie casts to null in the search and so matches
  // no path.
  EXPECT_EQ(PLModelDef::ObjectId(Util::AbsoluteFilePath(project_.Host("models/office.pld")), &Drawing()),
            KrDbObjectId());
}

}  // namespace

namespace {

// The sample project's models, as korv lists them: one loaded, one whose
// file is missing.
class PLModelsOfTheSampleProject : public KrxTesting::HostTest {
 protected:
  std::vector<std::wstring> ModulePath() const override { return {KrxTesting::HostFolder(KORV_BIM_DIR)}; }
};

TEST_F(PLModelsOfTheSampleProject, OneLoadedOneNotFound) {
  // The model classes must be registered before the drawing is opened; otherwise its definitions
  // would come in as zombies and GetFileData would fail.
  ASSERT_TRUE(Korv::Models::DemandLoadModelClasses());
  std::wstring const master = KrxTesting::HostFolder(KORV_SOURCE_DIR "/examples/office") + L"\\master.dwg";
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(master.c_str(), document), Korv::eOk);
  std::vector<Attachment::FileData> records;
  ASSERT_EQ(ZdxUtil::PLModelDictionary::getDefinitions(document->database(), records), Korv::eOk);
  ASSERT_EQ(records.size(), 2u);
  // Fills each record in place from its definition; the names and statuses checked below come from
  // here.
  for (Attachment::FileData& record : records) ASSERT_TRUE(PLModelDef::GetFileData(record));
  EXPECT_EQ(records[0].DisplayName(), L"Office Building");
  EXPECT_EQ(Util::Path::GetFileName(records[0].FullFileName()), L"office-building.pld");
  EXPECT_EQ(records[0].FileDataStatus(), Coffra::FileDataStatus::Loaded);
  EXPECT_EQ(records[1].DisplayName(), L"Site Survey");
  EXPECT_EQ(records[1].FileDataStatus(), Coffra::FileDataStatus::NotFound);
  EXPECT_TRUE(records[1].FullFileName().empty()) << "a relative saved name that is not found gives no file name";
}

}  // namespace

namespace {

class PLModelsInAttachedDrawings : public ModelSessionTest {};

// Saves a drawing with a model as part.dwg, attaches it to a second drawing as Part, and then
// works on the definition inside the attached database.
TEST_F(PLModelsInAttachedDrawings, AreNamedAfterTheReferenceAndReloadThere) {
  Run(L"MODELATTACH models\\office.pld \"\"");
  ASSERT_EQ(Drawing().saveAs(project_.Host("part.dwg").c_str()), Korv::eOk);
  Run(L"OPEN \"" + project_.Host("host.dwg") + L"\"");
  Run(L"XATTACH part.dwg Part \"\"");
  KrDbObjectId const block = BlockNamed(L"Part");
  KrDbBlockTableRecord* record = nullptr;
  ASSERT_EQ(krdbOpenObject(record, block, KrDb::kForRead), Korv::eOk);
  KrDbDatabase* const attached = record->xrefDatabase();
  record->close();
  ASSERT_NE(attached, nullptr);
  // DisplayName by path takes its prefix from this id when it is given the attached database, so
  // the two names checked below can only agree if it is the block of the reference.
  ASSERT_EQ(attached->xrefBlockId(), block);
  KrDbObjectId const office = PLModelDef::ObjectId(Util::AbsoluteFilePath(project_.Host("models/office.pld")), attached);
  ASSERT_FALSE(office.isNull());

  EXPECT_EQ(PLModelDef::DisplayName(block, office), L"Part|office");
  // The attached database is passed as the starting drawing, so it is node 0 of its own graph, and
  // the prefix comes from its block id and not from a node's.
  EXPECT_EQ(PLModelDef::DisplayName(Util::AbsoluteFilePath(project_.Host("models/office.pld")), attached), L"Part|office");
  std::vector<Attachment::FileData> records{Attachment::FileData(office)};
  std::vector<Korv::ErrorStatus> statuses;
  EXPECT_EQ(PLModelDef::Reload(records, statuses), Korv::eOk);
  // The record held only an id; the reload works out by itself that the definition lies in an
  // attached drawing and adds the prefix.
  EXPECT_EQ(records[0].DisplayName(), L"Part|office");
  EXPECT_EQ(PLModelDef::Status(office), Coffra::FileDataStatus::Loaded);
}

}  // namespace
