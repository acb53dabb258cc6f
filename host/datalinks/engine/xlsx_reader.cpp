// Reading one sheet of a workbook package: its shared strings, then the
// cells of its sheet data that fall in the range.

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/datalinks/sheet_builder.h"
#include "host/datalinks/spreadsheet.h"
#include "host/datalinks/xlsx_parts.h"
#include "host/util/strings.h"

namespace Korv::DataLinks {
namespace {

// The text of a string item: its text element, or the text of its runs
// (phonetic runs are not part of the text).
std::string ItemText(pugi::xml_node item) {
  // A direct text element wins, even an empty one; runs are joined only without it, so runs "Sub"
  // and "total" give "Subtotal".
  if (pugi::xml_node const text = Child(item, "t")) return text.text().get();
  std::string joined;
  for (pugi::xml_node run = item.first_child(); run; run = run.next_sibling()) {
    if (LocalName(run.name()) == "r") joined += Child(run, "t").text().get();
  }
  return joined;
}

// The whole text must be used up, so "12a" fails, and so does a value out of double's range, such
// as "1e999".
bool ParseNumber(const char* text, double& value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return end != nullptr && *end == '\0' && errno != ERANGE;
}

// An unsigned decimal index; nothing for anything else or too large.
std::optional<std::int64_t> ParseIndex(const char* text, std::int64_t limit) {
  if (*text == '\0') return std::nullopt;
  std::int64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
    // Checking after each digit keeps value at or below the limit before the next multiplication,
    // so a long run of digits stops early instead of overflowing. With limit 4, "12" goes 1, then
    // 12, and is refused.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

// Walks the sheet in document order, works out a zero-based address for each cell and passes those
// in the range to the builder. One bad row, or one bad cell address or in-range value, fails the
// whole read; no partial data is returned.
ReadResult ReadXlsx(std::string_view bytes, std::wstring const& sheetName, std::optional<KrCellRange> const& range,
                    ReadLimits const& limits) {
  ReadResult result;
  // Clears the data as well, so a failed result carries just its status and message.
  auto fail = [&](Korv::ErrorStatus status, std::wstring message) {
    result.status = status;
    result.message = std::move(message);
    result.data = {};
    return result;
  };
  SheetBuilder builder(range, limits.maxCells);
  // Comes before the package is opened, so a range the builder refuses costs no unpacking.
  if (!builder.Start(result.message)) return fail(Korv::eDataLinkSourceTooLarge, result.message);

  XlsxPackage package(bytes, limits.maxUnpackedBytes);
  if (package.status() != Korv::eOk) return fail(package.status(), package.message());
  Korv::ErrorStatus status = Korv::eOk;
  std::wstring message;
  std::vector<WorkbookSheet> sheets;
  if (!ReadSheetList(package, sheets, status, message)) return fail(status, message);
  std::optional<WorkbookSheet> const sheet = FindSheet(sheets, sheetName);
  if (!sheet) return fail(Korv::eDataLinkSheetNotFound, L"the workbook has no sheet \"" + sheetName + L"\"");

  std::vector<std::string> shared;
  {
    // The inner block frees this document before the sheet is parsed, so the two trees are not in
    // memory together. The part is optional: without it the table stays empty.
    pugi::xml_document strings;
    if (!ParsePart(package, "xl/sharedStrings.xml", false, strings, status, message)) return fail(status, message);
    pugi::xml_node const table = Child(strings, "sst");
    for (pugi::xml_node item = table.first_child(); item; item = item.next_sibling()) {
      // Cells refer to strings by position, so every item must take a slot, even one with empty
      // text.
      if (item.type() == pugi::node_element && LocalName(item.name()) == "si") shared.push_back(ItemText(item));
    }
  }

  pugi::xml_document document;
  if (!ParsePart(package, sheet->part, true, document, status, message)) return fail(status, message);
  pugi::xml_node const data = Child(Child(document, "worksheet"), "sheetData");
  if (!data) return fail(Korv::eDataLinkNotASpreadsheet, L"the sheet \"" + sheet->name + L"\" has no sheet data");

  // One before the first row, so that a first row without a number becomes row 0.
  std::int64_t row = -1;
  for (pugi::xml_node rowNode = data.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
    if (rowNode.type() != pugi::node_element || LocalName(rowNode.name()) != "row") continue;
    // A row without its number follows the one before.
    if (pugi::xml_attribute const number = rowNode.attribute("r")) {
      std::optional<std::int64_t> const parsed = ParseIndex(number.value(), kMaxSheetRows);
      if (!parsed || *parsed < 1) {
        return fail(Korv::eDataLinkNotASpreadsheet, L"a row numbered \"" + Util::MakeWideString(number.value()) + L"\"");
      }
      // Numbers in the file start at 1, row here at 0: a row "5" sets 4, and an unnumbered row
      // after it gets 5.
      row = *parsed - 1;
    } else {
      ++row;
    }
    // A written number has already been held to the limit; this catches rows that were counted
    // past it.
    if (row >= kMaxSheetRows) return fail(Korv::eDataLinkNotASpreadsheet, L"more rows than a sheet holds");
    std::int64_t column = -1;
    for (pugi::xml_node cell = rowNode.first_child(); cell; cell = cell.next_sibling()) {
      if (cell.type() != pugi::node_element || LocalName(cell.name()) != "c") continue;
      if (pugi::xml_attribute const reference = cell.attribute("r")) {
        auto const address = ParseCellAddress(Util::MakeWideString(reference.value()));
        // The address must agree with the row around it: "B3" parses to row 2, column 1, and is
        // accepted only inside row 3.
        if (!address || address->first != row) {
          return fail(Korv::eDataLinkNotASpreadsheet,
                      L"a cell at \"" + Util::MakeWideString(reference.value()) + L"\" in row " + std::to_wstring(row + 1));
        }
        column = address->second;
      } else {
        ++column;
      }
      if (column >= kMaxSheetColumns) return fail(Korv::eDataLinkNotASpreadsheet, L"more columns than a sheet holds");
      // Skipping comes after the address is worked out, because later cells without a reference
      // count on from this column. The type and value of a skipped cell are not checked.
      if (range && !range->contains(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column))) continue;

      std::string_view const type = cell.attribute("t").value();
      // A missing value element gives an empty string, not null, so the branches below can read
      // raw directly. Formulas are not evaluated; the stored result is what counts.
      const char* const raw = Child(cell, "v").text().get();
      KrValue value;
      if (type == "s") {
        // The limit is the last valid index. With an empty table it is -1, which refuses even "0",
        // so the lookup below cannot run past the end.
        std::optional<std::int64_t> const index = ParseIndex(raw, static_cast<std::int64_t>(shared.size()) - 1);
        if (!index) return fail(Korv::eDataLinkNotASpreadsheet, L"a shared string index \"" + Util::MakeWideString(raw) + L"\"");
        value = KrValue(Util::MakeWideString(shared[static_cast<std::size_t>(*index)]));
      } else if (type == "inlineStr") {
        value = KrValue(Util::MakeWideString(ItemText(Child(cell, "is"))));
      } else if (type == "b") {
        value = KrValue(std::string_view(raw) == "1" ? L"TRUE" : L"FALSE");
      } else if (type == "str" || type == "e" || type == "d") {
        // Formula strings, error codes and ISO dates are kept as the text that is written in the
        // file.
        value = KrValue(Util::MakeWideString(raw));
      } else if (type.empty() || type == "n") {
        double number = 0;
        // A cell without a value, such as one that has only a style, is no error: it reaches the
        // builder as a default KrValue.
        if (*raw != '\0') {
          if (!ParseNumber(raw, number)) return fail(Korv::eDataLinkNotASpreadsheet, L"a number \"" + Util::MakeWideString(raw) + L"\"");
          value = KrValue(number);
        }
      } else {
        return fail(Korv::eDataLinkNotASpreadsheet, L"a cell of type \"" + Util::MakeWideString(std::string(type)) + L"\"");
      }
      if (!builder.Add(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), std::move(value))) {
        return fail(Korv::eDataLinkSourceTooLarge, L"more than " + std::to_wstring(limits.maxCells) + L" used cells");
      }
    }
  }
  result = builder.Finish();
  return result;
}

}  // namespace Korv::DataLinks
