/*
 * Checks the look-up over many records against the look-up of one path. The fixture fills a new
 * drawing with image, PDF and DWF definitions, two pairs of which name the same file in different
 * case. One test sends paths through KorvanId and compares the answers with fixed ids and with
 * Alone; the other calls DefinitionsByPath directly and checks that the kinds stay apart.
 */
#include "xrefservice/request/definitions_by_path.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/images/image_operations.h"
#include "host/underlays/underlay_definition.h"
#include "host/util/strings.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/testing/host_session.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;

// A drawing whose definitions share files under different spellings: a
// request over many records must find, for each path, the definition a
// look-up of that path alone finds (the first in dictionary order).
class DefinitionsByPathTest : public KrxTesting::HostTest {
 protected:
  void SetUp() override {
    KrxTesting::HostTest::SetUp();
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a null
    // document_.
    ASSERT_EQ(krDocManagerPtr()->newDocument(document_), Korv::eOk);
    // None of the files exists: each definition is known by its source name.
    ASSERT_EQ(Korv::Images::DefineImage(Database(), L"First", L"C:\\plans\\Plan.png", first_), Korv::eOk);
    // The same file as First once case is folded. No case expects second_, so a look-up that let
    // the later duplicate win would fail.
    ASSERT_EQ(Korv::Images::DefineImage(Database(), L"Second", L"c:\\PLANS\\PLAN.PNG", second_), Korv::eOk);
    // The hex escape ends at the n because that is no hex digit; a following letter from a to f
    // would be read as part of it.
    ASSERT_EQ(Korv::Images::DefineImage(Database(), L"Umlaut", L"C:\\plans\\Pl\x00E4ne.png", umlaut_), Korv::eOk);
    sheet_ = Underlay(KrDbPdfDefinition::desc(), L"Sheet", L"C:\\plans\\Sheet.pdf");
    Underlay(KrDbPdfDefinition::desc(), L"Sheet again", L"C:\\PLANS\\SHEET.PDF");
    set_ = Underlay(KrDbDwfDefinition::desc(), L"Set", L"C:\\plans\\Set.dwf");
  }

  KrDbDatabase& Database() { return *document_->database(); }

  // Makes a DWF definition for every class other than PDF, so it serves just these two. Returns
  // the null id when the dictionary does not open.
  KrDbObjectId Underlay(KrRxClass const* cls, std::wstring const& key, std::wstring const& file) {
    KrDbDictionary* dictionary = nullptr;
    KrDbObjectId id;
    if (krdbOpenObject(dictionary, Korv::Underlays::DefinitionDictionaryId(Database(), cls, true), KrDb::kForWrite) !=
        Korv::eOk) {
      ADD_FAILURE() << "no dictionary";
      return id;
    }
    std::unique_ptr<KrDbUnderlayDefinition> definition(
        cls == KrDbPdfDefinition::desc() ? static_cast<KrDbUnderlayDefinition*>(new KrDbPdfDefinition)
                                         : new KrDbDwfDefinition);
    definition->setSourceFileName(file.c_str());
    definition->setItemName(L"1");
    EXPECT_EQ(dictionary->setAt(key.c_str(), definition.get(), id), Korv::eOk);
    // Once set in the dictionary the definition belongs to the drawing, so the smart pointer gives
    // it up and it is closed, not deleted.
    definition.release()->close();
    dictionary->close();
    return id;
  }

  // The definition one path alone finds, by the walk of its dictionary.
  KrDbObjectId Alone(FileType::Enum type, std::wstring const& path) {
    Util::AbsoluteFilePath const file(path);
    if (type == FileType::RasterImage) return ZdxUtil::RasterImageDef::ObjectId(file, &Database());
    // Every type but image and PDF ends up at the DWF dictionary here, so callers must not pass
    // Other.
    KrRxClass const* const cls = type == FileType::PdfUnderlay ? KrDbPdfDefinition::desc() : KrDbDwfDefinition::desc();
    return ZdxUtil::UnderlayDef::ObjectId(KrDbUnderlayDefinition::dictionaryKey(cls), file, &Database());
  }

  KrApDocument* document_ = nullptr;
  KrDbObjectId first_;
  KrDbObjectId second_;
  KrDbObjectId umlaut_;
  KrDbObjectId sheet_;
  KrDbObjectId set_;
};

TEST_F(DefinitionsByPathTest, ARequestOverManyRecordsFindsWhatEachPathAloneFinds) {
  struct Case {
    std::wstring path;
    FileType::Enum type;
    KrDbObjectId expected;
  };
  // The forward-slash path is expected to find nothing although Plan.png is defined with
  // backslashes. Plan.pdf shows that a record can have its type while its id stays null.
  std::vector<Case> const cases{
      {L"c:\\plans\\plan.png", FileType::RasterImage, first_},
      {L"C:\\PLANS\\PLAN.PNG", FileType::RasterImage, first_},
      {L"C:\\PLANS\\PL\x00C4NE.PNG", FileType::RasterImage, umlaut_},
      {L"C:/plans/Plan.png", FileType::Other, {}},
      {L"C:\\plans\\sheet.PDF", FileType::PdfUnderlay, sheet_},
      {L"C:\\plans\\SET.DWF", FileType::DwfUnderlay, set_},
      {L"C:\\plans\\Plan.pdf", FileType::PdfUnderlay, {}},
  };
  std::vector<FileData> records;
  for (Case const& c : cases) records.emplace_back(c.path);
  Request::KorvanId(*document_, records);
  ASSERT_EQ(records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case const& c = cases[i];
    std::string const path = Util::MakeNarrowString(c.path);
    EXPECT_EQ(records[i].FileType(), c.type) << path;
    EXPECT_EQ(records[i].KrdbObjectId(), c.expected) << path;
    if (c.type != FileType::Other) {
      EXPECT_EQ(c.expected, Alone(c.type, c.path)) << path;
    }
  }
}

TEST_F(DefinitionsByPathTest, EachKindIsLookedUpInItsOwnDictionaryOnly) {
  // One object serves the first four look-ups, so the PDF index is already filled when the other
  // kinds are asked; a slot shared between kinds would return sheet_ for them.
  Request::DefinitionsByPath definitions(&Database());
  Util::AbsoluteFilePath const sheet(std::wstring(L"C:\\plans\\Sheet.pdf"));
  EXPECT_EQ(definitions.Find(FileType::PdfUnderlay, sheet), sheet_);
  EXPECT_TRUE(definitions.Find(FileType::DwfUnderlay, sheet).isNull());
  EXPECT_TRUE(definitions.Find(FileType::RasterImage, sheet).isNull());
  EXPECT_TRUE(definitions.Find(FileType::PointCloud, sheet).isNull()) << "a kind it does not hold";
  EXPECT_TRUE(Request::DefinitionsByPath(nullptr).Find(FileType::PdfUnderlay, sheet).isNull());
}

}  // namespace
