// The spreadsheet readers and writers: what they read, and that bad input
// ends in a status, never in a crash or a half-read sheet.

#include "host/datalinks/spreadsheet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "host/datalinks/testing/workbook_builder.h"
#include "host/platform/scratch_folder.h"
#include "host/util/strings.h"

namespace {

using Korv::DataLinks::ParseCellRange;
using Korv::DataLinks::ReadCsv;
using Korv::DataLinks::ReadLimits;
using Korv::DataLinks::ReadResult;
using Korv::DataLinks::ReadXlsx;
using Korv::DataLinks::Testing::Sheet;
using Korv::DataLinks::Testing::Workbook;
using Korv::Platform::Testing::ReadFileBytes;
using Korv::DataLinks::Testing::WorkbookParts;
using Korv::DataLinks::Testing::ZipParts;
using Rows = std::vector<std::vector<std::wstring>>;

// The cells read, as a table shows them.
Rows Texts(ReadResult const& result) {
  Rows rows;
  KrCellRange const& range = result.data.range;
  // A failed read has a range but no cells; the test for empty cells keeps at() from indexing an
  // empty vector and gives a table without rows.
  for (std::int32_t r = range.topRow; r <= range.bottomRow && !result.data.cells.empty(); ++r) {
    auto& row = rows.emplace_back();
    for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c) row.push_back(result.data.at(r, c).format());
  }
  return rows;
}

// No text means no range. A text that does not parse also gives nullopt, so a mistyped range in a
// case would quietly read the used cells.
std::optional<KrCellRange> Range(const wchar_t* text) { return text == nullptr ? std::nullopt : ParseCellRange(text); }

// Addresses count from 1, while ranges hold top, left, bottom and right from 0, ends included. The
// second line shows that dollar signs and case do not matter and that the corners may come in
// either order.
TEST(CellRanges, ReadA1NotationWithinTheLargestSheet) {
  EXPECT_EQ(ParseCellRange(L"B2"), (KrCellRange{1, 1, 1, 1}));
  EXPECT_EQ(ParseCellRange(L"$d$10:a1"), (KrCellRange{0, 0, 9, 3}));
  EXPECT_EQ(ParseCellRange(L"XFD1048576"), (KrCellRange{1048575, 16383, 1048575, 16383}));
  // XFE1 and A1048577 lie one column and one row past the last cell, XFD1048576, which is accepted
  // above.
  for (const wchar_t* bad : {L"", L"A0", L"1A", L"A", L"XFE1", L"A1048577", L"A1:", L"A1:B2:C3", L"A 1", L"AAAAA1"}) {
    EXPECT_FALSE(ParseCellRange(bad)) << Util::MakeNarrowString(bad);
  }
  // Column 25 is Z, so 26 is written AA and 27 AB; rows 0 to 9 become 1 to 10.
  EXPECT_EQ(Korv::DataLinks::FormatCellRange(KrCellRange{0, 26, 9, 27}), L"AA1:AB10");
}

TEST(CsvReader, ReadsRecordsWithTheirQuoting) {
  struct Case {
    const char* text;
    const wchar_t* range;
    Rows cells;
  };
  // A line end after the last record adds no row. Short records are filled up with empty texts to
  // the width of the widest one, and a given range is filled up to its full size even when the
  // source ends earlier. In the last case the single x in C2 stretches the result to two rows of
  // three.
  Case const cases[] = {
      {"a,b\r\nc,d\r\n", nullptr, {{L"a", L"b"}, {L"c", L"d"}}},
      {"a,b\nc", nullptr, {{L"a", L"b"}, {L"c", L""}}},
      {"\"x, y\",\"say \"\"hi\"\"\"\r\n\"two\r\nlines\",", nullptr, {{L"x, y", L"say \"hi\""}, {L"two\r\nlines", L""}}},
      {"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9,2", nullptr, {{L"\u00e9t\u00e9", L"2"}}},
      {"a,b,c\n1,2,3\n4,5,6\n", L"B2:C3", {{L"2", L"3"}, {L"5", L"6"}}},
      {"a\n", L"A1:B2", {{L"a", L""}, {L"", L""}}},
      {",,\n,,x\n", nullptr, {{L"", L"", L""}, {L"", L"", L"x"}}},
  };
  for (Case const& c : cases) {
    ReadResult const result = ReadCsv(c.text, Range(c.range));
    ASSERT_EQ(result.status, Korv::eOk) << c.text << ": " << Util::MakeNarrowString(result.message);
    EXPECT_EQ(Texts(result), c.cells) << c.text;
  }
}

// Each case states its size, because the text with the NUL byte would end after one character if
// its length were taken from the pointer.
TEST(CsvReader, RefusesBrokenQuotingAndBinaryWithTheLine) {
  struct Case {
    const char* text;
    std::size_t size;
    Korv::ErrorStatus status;
    const wchar_t* message;
  };
  // The quoting cases differ in where the stray character stands: no closing quote at all, text
  // after the closing quote, and a quote inside a field that began without one.
  Case const cases[] = {
      {"a\n\"open", 7, Korv::eDataLinkNotASpreadsheet, L"line 2: a quoted field is not closed"},
      {"\"a\"b,c", 6, Korv::eDataLinkNotASpreadsheet, L"line 1: text after the closing quote of a field"},
      {"a,b\"c", 5, Korv::eDataLinkNotASpreadsheet, L"line 1: a quote inside a field that is not quoted"},
      {"a\0b", 3, Korv::eDataLinkNotASpreadsheet, L"the text holds a NUL byte: not comma-separated text"},
      {"", 0, Korv::eDataLinkRangeNotFound, L"the sheet holds no cells"},
  };
  for (Case const& c : cases) {
    ReadResult const result = ReadCsv(std::string_view(c.text, c.size), std::nullopt);
    EXPECT_EQ(result.status, c.status) << c.text;
    EXPECT_EQ(result.message, c.message);
    // A failure must not hand over the cells read before it.
    EXPECT_TRUE(result.data.cells.empty());
  }
  ReadLimits small;
  // The limit works in two ways. Without a range the four used cells are counted as they come;
  // with A1:B2 the four cells of the range are too many, though the source holds only one.
  small.maxCells = 3;
  EXPECT_EQ(ReadCsv("a,b\nc,d\n", std::nullopt, small).status, Korv::eDataLinkSourceTooLarge);
  EXPECT_EQ(ReadCsv("a", ParseCellRange(L"A1:B2"), small).status, Korv::eDataLinkSourceTooLarge);
}

TEST(XlsxReader, ReadsASheetByNameWithSharedAndInlineTextsNumbersAndBooleans) {
  std::string const bytes = Workbook({{"Doors", {{"Mark", "Width"}, {"D1", "900"}, {"D2", "0.5"}}},
                                      {"Windows", {{"W1"}}}});
  // The lower-case name must find the sheet "Doors".
  ReadResult const doors = ReadXlsx(bytes, L"doors", std::nullopt);
  ASSERT_EQ(doors.status, Korv::eOk) << Util::MakeNarrowString(doors.message);
  EXPECT_EQ(Texts(doors), (Rows{{L"Mark", L"Width"}, {L"D1", L"900"}, {L"D2", L"0.5"}}));
  // Texts would show 900 for a text as well; taking the value as a double proves that the cell
  // came in as a number.
  double width = 0;
  EXPECT_TRUE(doors.data.at(1, 1).get(width));
  EXPECT_EQ(width, 900);
  EXPECT_EQ(Texts(ReadXlsx(bytes, L"", std::nullopt)), Texts(doors));  // the first sheet
  // B1 is not in the sheet, so the range asked for is filled up with an empty cell.
  EXPECT_EQ(Texts(ReadXlsx(bytes, L"Windows", ParseCellRange(L"A1:B1"))), (Rows{{L"W1", L""}}));

  // What other writers put in: a prefix on the elements, rows and cells
  // without their addresses, inline texts, booleans, formula results.
  auto parts = WorkbookParts({{"S", {}}});
  // Replaces the sheet of an otherwise complete package. The first row has no addresses, so its
  // cells fall to A1, B1 and C1 by their order. The second says r="3", which leaves row 2 empty.
  // The inline text comes in two runs that must be joined.
  parts["xl/worksheets/sheet1.xml"] =
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
      "<x:row><x:c t=\"inlineStr\"><x:is><x:r><x:t>in</x:t></x:r><x:r><x:t>line</x:t></x:r></x:is></x:c>"
      "<x:c t=\"b\"><x:v>1</x:v></x:c><x:c t=\"str\"><x:v>=x</x:v></x:c></x:row>"
      "<x:row r=\"3\"><x:c r=\"B3\"><x:v>-1e3</x:v></x:c></x:row></x:sheetData></x:worksheet>";
  ReadResult const other = ReadXlsx(ZipParts(parts), L"S", std::nullopt);
  ASSERT_EQ(other.status, Korv::eOk) << Util::MakeNarrowString(other.message);
  // The box runs from A1 to C3: three columns from the first row, three rows from the cell in B3.
  // The formula result "=x" stays a text, and -1e3 shows as -1000.
  EXPECT_EQ(Texts(other), (Rows{{L"inline", L"TRUE", L"=x"}, {L"", L"", L""}, {L"", L"-1000", L""}}));
}

TEST(XlsxReader, RefusesWhatIsNoWorkbookOrNamesNothingThere) {
  std::string const good = Workbook({{"S", {{"a"}}}});
  // The package around the sheet stays whole, so a failure can come only from the sheet's XML.
  auto withSheet = [](std::string const& xml) {
    auto parts = WorkbookParts({{"S", {}}});
    parts["xl/worksheets/sheet1.xml"] = xml;
    return ZipParts(parts);
  };
  // Takes one part out of a good package, so that the workbook names a sheet whose part is not
  // there.
  auto without = [](std::string const& name) {
    auto parts = WorkbookParts({{"S", {{"a"}}}});
    parts.erase(name);
    return ZipParts(parts);
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring sheet;
    Korv::ErrorStatus status;
  };
  // A missing sheet name has its own status; the other cases count as no spreadsheet. The XML
  // cases each break one rule: an unclosed element, a shared string index with no entry behind it,
  // a cell address that disagrees with its row, a number with letters after it, and row 1048577,
  // one past the last.
  Case const cases[] = {
      {"not a zip", "PK\3\4 not really", L"", Korv::eDataLinkNotASpreadsheet},
      {"a zip cut short", good.substr(0, good.size() / 2), L"", Korv::eDataLinkNotASpreadsheet},
      {"a zip of something else", ZipParts({{"readme.txt", "hello"}}), L"", Korv::eDataLinkNotASpreadsheet},
      {"no such sheet", good, L"Nope", Korv::eDataLinkSheetNotFound},
      {"sheet part missing", without("xl/worksheets/sheet1.xml"), L"", Korv::eDataLinkNotASpreadsheet},
      {"sheet not XML", withSheet("<worksheet><sheetData><row>"), L"", Korv::eDataLinkNotASpreadsheet},
      {"a shared string past the table", withSheet("<worksheet><sheetData><row><c t=\"s\"><v>7</v></c></row></sheetData></worksheet>"),
       L"", Korv::eDataLinkNotASpreadsheet},
      {"a cell in another row", withSheet("<worksheet><sheetData><row r=\"1\"><c r=\"A2\"><v>1</v></c></row></sheetData></worksheet>"),
       L"", Korv::eDataLinkNotASpreadsheet},
      {"a number that is none", withSheet("<worksheet><sheetData><row><c><v>12abc</v></c></row></sheetData></worksheet>"),
       L"", Korv::eDataLinkNotASpreadsheet},
      {"a row past the last", withSheet("<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>"), L"",
       Korv::eDataLinkNotASpreadsheet},
  };
  for (Case const& c : cases) {
    ReadResult const result = ReadXlsx(c.bytes, c.sheet, std::nullopt);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << Util::MakeNarrowString(result.message);
    // Each refusal has to say why and must leave no cells behind.
    EXPECT_FALSE(result.message.empty()) << c.what;
    EXPECT_TRUE(result.data.cells.empty()) << c.what;
  }
}

TEST(XlsxReader, StopsAZipBombAtTheUnpackedLimit) {
  // A sheet that deflates to a few kilobytes and inflates to 4 MiB, against
  // a 1 MiB limit; spread over parts, the limit holds for their sum.
  std::string const padding(4 << 20, ' ');
  // The padding is white space between elements, so the XML stays well formed and nothing but its
  // size can be the reason for a refusal.
  auto parts = WorkbookParts({{"S", {{"a"}}}});
  parts["xl/worksheets/sheet1.xml"] = "<worksheet>" + padding + "<sheetData/></worksheet>";
  std::string const bomb = ZipParts(parts);
  // Makes sure that the package really is small, below 64 KiB; otherwise the test would not show
  // that the inflated size is what counts.
  ASSERT_LT(bomb.size(), 64u << 10);
  ReadLimits limits;
  limits.maxUnpackedBytes = 1 << 20;
  ReadResult const result = ReadXlsx(bomb, L"", std::nullopt, limits);
  EXPECT_EQ(result.status, Korv::eDataLinkSourceTooLarge);
  // The message has to name the part that went past the limit.
  EXPECT_NE(result.message.find(L"xl/worksheets/sheet1.xml"), std::wstring::npos);

  // Each part has 700 KiB of padding and fits the 1 MiB limit alone; together they come to about
  // 1400 KiB. A limit kept per part would let this through.
  auto spread = WorkbookParts({{"S", {{"a"}}}});
  spread["xl/sharedStrings.xml"] = "<sst>" + std::string(700 << 10, ' ') + "<si><t>a</t></si></sst>";
  spread["xl/worksheets/sheet1.xml"] = "<worksheet>" + std::string(700 << 10, ' ') + "<sheetData/></worksheet>";
  EXPECT_EQ(ReadXlsx(ZipParts(spread), L"", std::nullopt, limits).status, Korv::eDataLinkSourceTooLarge);

  // The cell limit holds for workbooks as well: three used cells against two.
  ReadLimits fewCells;
  fewCells.maxCells = 2;
  EXPECT_EQ(ReadXlsx(Workbook({{"S", {{"a", "b", "c"}}}}), L"", std::nullopt, fewCells).status,
            Korv::eDataLinkSourceTooLarge);
}

TEST(SpreadsheetFiles, TellMissingFoldersWrongKindsAndBadRangesApart) {
  Korv::Platform::Testing::ScratchFolder const folder;
  folder.Write("doors.csv", "a,b\n");
  // The folder has a .csv name, so it passes the check by extension and must be recognised on
  // disk.
  folder.MakeFolder("folder.csv");
  folder.Write("notes.txt", "a,b\n");
  struct Case {
    const wchar_t* file;
    const wchar_t* range;
    Korv::ErrorStatus status;
  };
  // notes.txt holds proper comma-separated text and is still refused, as the extension alone
  // decides the kind. The largest range has 1048576 * 16384 cells, far over the default limit of
  // 1048576, so it must fail before cells are set aside for it.
  Case const cases[] = {
      {L"missing.csv", L"", Korv::eDataLinkSourceNotFound},
      {L"folder.csv", L"", Korv::eDataLinkSourceNotFound},
      {L"notes.txt", L"", Korv::eDataLinkNotASpreadsheet},
      {L"doors.csv", L"A0", Korv::eDataLinkRangeNotFound},
      {L"doors.csv", L"A1:XFD1048576", Korv::eDataLinkSourceTooLarge},
      {L"doors.csv", L"a1:B1", Korv::eOk},
  };
  for (Case const& c : cases) {
    std::wstring const path = folder.Host(c.file);
    ReadResult const result = Korv::DataLinks::ReadSpreadsheet(path, L"", c.range);
    EXPECT_EQ(result.status, c.status) << Util::MakeNarrowString(path);
    if (c.status != Korv::eOk) {
      // rfind with position 0 looks only at the start, so the message has to begin with the path.
      EXPECT_EQ(result.message.rfind(path + L": ", 0), 0u) << Util::MakeNarrowString(result.message);
    }
  }
  // The extension is accepted here, so the refusal comes from mapping the path to a local file.
  EXPECT_EQ(Korv::DataLinks::ReadSpreadsheet(L"https://example.invalid/a.csv", L"", L"").status,
            Korv::eDataLinkSourceUnresolved);
}

TEST(SpreadsheetFiles, WriteCellsBackAndKeepTheRest) {
  Korv::Platform::Testing::ScratchFolder const folder;
  std::string const csv = folder.Write("doors.csv", "Mark,Width,Note\nD1,900,\"a, b\"\n");
  // 0640 differs from the 0644 that a new file would get, so the check below can tell a kept mode
  // from a default one.
  chmod(csv.c_str(), 0640);
  std::wstring message;
  ASSERT_EQ(Korv::DataLinks::WriteSpreadsheet(folder.Host(L"doors.csv"), L"", L"B2", {{L"1000", L"say \"x\""}, {L"1", L"2"}},
                                              message),
            Korv::eOk)
      << Util::MakeNarrowString(message);
  // B2 and C2 are overwritten, and the text with quotes is quoted and its quotes doubled. The
  // second row of values lies below the data, so a new row appears with an empty first field. All
  // lines now end in CRLF, the header's too.
  EXPECT_EQ(ReadFileBytes(csv), "Mark,Width,Note\r\nD1,1000,\"say \"\"x\"\"\"\r\n,1,2\r\n");
  struct stat info {};
  stat(csv.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  std::string const xlsx = folder.Native("doors.xlsx");
  // The stream is a temporary, so it is closed at the end of the statement and the workbook is on
  // disk before it is written to.
  std::ofstream(xlsx, std::ios::binary) << Workbook({{"Other", {{"x"}}}, {"Doors", {{"Mark", "Width"}, {"D1", "900"}}}});
  // The values go one column and one row past the sheet's data, so the sheet has to grow in both
  // directions. The empty text goes to B3 and must read back as empty.
  ASSERT_EQ(Korv::DataLinks::WriteSpreadsheet(folder.Host(L"doors.xlsx"), L"Doors", L"B2:C3", {{L"950", L"new"}, {L"", L"7"}},
                                              message),
            Korv::eOk)
      << Util::MakeNarrowString(message);
  // The bytes are kept for the end of the test, where a failed write must leave the same ones.
  std::string const written = ReadFileBytes(xlsx);
  EXPECT_EQ(Texts(ReadXlsx(written, L"Doors", std::nullopt)),
            (Rows{{L"Mark", L"Width", L""}, {L"D1", L"950", L"new"}, {L"", L"", L"7"}}));
  // The sheet that was not named must come through unchanged.
  EXPECT_EQ(Texts(ReadXlsx(written, L"Other", std::nullopt)), (Rows{{L"x"}}));

  // A source it cannot read stays as it was.
  std::string const broken = folder.Write("broken.csv", "\"open\n");
  // The unclosed quote stops the write while the old content is parsed, before the file is
  // replaced. Comparing the bytes shows that it was not even formatted anew.
  EXPECT_EQ(Korv::DataLinks::WriteSpreadsheet(folder.Host(L"broken.csv"), L"", L"A1", {{L"x"}}, message),
            Korv::eDataLinkNotASpreadsheet);
  EXPECT_EQ(ReadFileBytes(broken), "\"open\n");
  // A workbook without the named sheet is refused; the write does not add the sheet.
  EXPECT_EQ(Korv::DataLinks::WriteSpreadsheet(folder.Host(L"doors.xlsx"), L"Nope", L"A1", {{L"x"}}, message),
            Korv::eDataLinkSheetNotFound);
  EXPECT_EQ(ReadFileBytes(xlsx), written);
}

}  // namespace
