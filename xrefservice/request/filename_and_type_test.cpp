/*
 * Checks how the file-name-and-type request fills records, against drawings that the project
 * fixture makes and the host opens. A test declares its drawings, opens the host drawing, finds
 * the document that shows it and hands the request records that carry an id, a name or a type. It
 * then looks both at what was filled in and at what had to stay as given. The cases cover the
 * document's own drawing, typing by extension, attached drawings' blocks and an object read as a
 * zombie.
 */
#include "xrefservice/request/filename_and_type.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Util::AbsoluteFilePath;

class FilenameAndTypeTest : public KrxTesting::XrefProjectTest {
 protected:
  // Dereferences the manager's answer unchecked, so the database must be one that an open document
  // shows, as those from Open are.
  KrApDocument& DocumentOf(KrDbDatabase const& database) { return *krDocManagerPtr()->document(&database); }
};

TEST_F(FilenameAndTypeTest, TheDocumentsOwnDrawingIsActiveDwg) {
  Project().Drawing("site/Plan.dwg");
  KrApDocument& plan = DocumentOf(Open("site/Plan.dwg"));
  std::wstring const path = Project().Host("site/Plan.dwg");
  std::wstring upper = path;
  // `Plan.dwg` and `PLAN.DWG` both have 8 characters, so the replacement changes the file name's
  // case and keeps the folder. A record so named must still be recognised as the document's
  // drawing.
  upper.replace(upper.size() - 8, 8, L"PLAN.DWG");

  std::vector<FileData> records{FileData(AbsoluteFilePath(upper)), FileData::kActiveDwg};
  Request::FilenameAndType(plan, records);
  EXPECT_EQ(records[0].FileType(), FileType::ActiveDwg);
  EXPECT_EQ(records[0].FullFileName(), upper) << "the name is kept";
  EXPECT_EQ(records[1].FullFileName(), path);

  KrApDocument* untitled = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(untitled), Korv::eOk);
  // A copy, since the request writes the title into the record it is given.
  FileData own = FileData::kActiveDwg;
  Request::FilenameAndType(*untitled, own);
  EXPECT_EQ(own.FullFileName(), untitled->title()) << "a drawing never saved goes by its title";
}

TEST_F(FilenameAndTypeTest, RecordsWithoutAnObjectAreTypedByExtension) {
  Project().Drawing("host.dwg");
  KrApDocument& host = DocumentOf(Open("host.dwg"));
  struct Case {
    wchar_t const* name;
    FileType::Enum type;
  };
  // Upper-case and lower-case extensions are mixed to show that case does not count. The .png is
  // Other because host.dwg defines no image for it, and the empty name must come back empty.
  std::vector<Case> const cases{
      {L"Z:\\p\\a.pdf", FileType::PdfUnderlay}, {L"Z:\\p\\a.DWF", FileType::DwfUnderlay},
      {L"Z:\\p\\a.dgn", FileType::DgnUnderlay}, {L"Z:\\p\\a.pcg", FileType::PointCloud},
      {L"Z:\\p\\a.ISD", FileType::PointCloud},  {L"Z:\\p\\a.ykp", FileType::PointCloudEx},
      {L"Z:\\p\\a.yks", FileType::PointCloudEx}, {L"Z:\\p\\a.pld", FileType::PLModel},
      {L"Z:\\p\\a.PLC", FileType::PLModel},     {L"Z:\\p\\a.dwg", FileType::Xref},
      {L"Z:\\p\\a.png", FileType::Other},       {L"Z:\\p\\noextension", FileType::Other},
      {L"", FileType::Other},
  };
  for (Case const& c : cases) {
    FileData record{std::wstring(c.name)};
    Request::FilenameAndType(host, record);
    EXPECT_EQ(record.FileType(), c.type) << std::wstring(c.name).size();
    EXPECT_EQ(record.FullFileName(), c.name);
  }

  FileData typed{std::wstring(L"Z:\\p\\a.pdf")};
  // The type contradicts the extension on purpose: classified again, the record would turn into
  // PdfUnderlay.
  typed.SetFileType(FileType::RasterImage);
  Request::FilenameAndType(host, typed);
  EXPECT_EQ(typed.FileType(), FileType::RasterImage) << "a named and typed record is left as it is";
}

TEST_F(FilenameAndTypeTest, AnAttachedDrawingsBlockGivesXrefAndItsResolvedPath) {
  Project().Drawing("host.dwg").Attach(L"Site", L"site\\site.dwg").Attach(L"Gone", L"gone.dwg");
  Project().Drawing("site/site.dwg");
  KrDbDatabase& host = Open("host.dwg");
  FileData site(Block(host, L"Site"));
  site.SetDisplayName(L"shown as");
  FileData gone(Block(host, L"Gone"));
  // This id opens nothing and the record has no name either, so the fallback finds no extension
  // and answers Other.
  FileData stale(KrDbObjectId::fromValue(0x7fffffff));
  std::vector<FileData> records{site, gone, stale};
  Request::FilenameAndType(DocumentOf(host), records);
  EXPECT_EQ(records[0].FileType(), FileType::Xref);
  EXPECT_EQ(records[0].FullFileName(), Project().Host("site/site.dwg"));
  EXPECT_EQ(records[0].DisplayName(), L"shown as");
  EXPECT_EQ(records[1].FileType(), FileType::Xref);
  EXPECT_EQ(records[1].FullFileName(), Project().Host("gone.dwg")) << "a file not found is still named";
  EXPECT_EQ(records[2].FileType(), FileType::Other) << "an id that opens nothing falls back to the extension";
}

// An object whose class no module registers is read as a zombie: the record
// stays as it was, neither typed by class nor by its name's extension.
TEST_F(FilenameAndTypeTest, AZombieObjectLeavesTheRecordAsItWas) {
  Project().WriteText("host.dwg", R"({"format": "korv-drawing", "version": 2, "layers": [{"name": "0"}],
    "blocks": [{"name": "*Model_Space", "entities": []}, {"name": "*Paper_Space", "entities": []}],
    "namedObjects": [{"key": "ELSEWHERE", "class": "KrDbDictionary", "entries": [
      {"key": "gone", "class": "NoModuleRegistersThis", "dxfName": "GONE", "handle": "1", "items": [{"int32": 3}]}]}]})");
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(Project().Host("host.dwg").c_str(), document), Korv::eOk);
  KrDbDictionary* named = nullptr;
  ASSERT_EQ(document->database()->getNamedObjectsDictionary(named, KrDb::kForRead), Korv::eOk);
  KrDbObjectId inner;
  named->getAt(L"ELSEWHERE", inner);
  // Both dictionaries are closed as soon as their entry is read, so neither is open when the
  // request runs.
  named->close();
  KrDbDictionary* dictionary = nullptr;
  ASSERT_EQ(krdbOpenObject(dictionary, inner, KrDb::kForRead), Korv::eOk);
  KrDbObjectId zombie;
  dictionary->getAt(L"gone", zombie);
  dictionary->close();
  ASSERT_FALSE(zombie.isNull());

  FileData record(zombie);
  // With this name the extension fallback would answer PdfUnderlay, so an unset type afterwards
  // shows that the fallback did not run.
  record.SetFullFileName(std::wstring(L"Z:\\p\\a.pdf"));
  Request::FilenameAndType(*document, record);
  EXPECT_FALSE(record.IsFileTypeSet());
  EXPECT_EQ(record.FullFileName(), L"Z:\\p\\a.pdf");
}

}  // namespace
