/*
 * Writes a block of values into one sheet of a workbook and returns the whole package as new
 * bytes. The sheet is found and parsed as for reading, every row and cell is given an explicit
 * address, and the values are then set in the XML tree. The saved tree replaces that one part in a
 * copy of the archive, which libzip rewrites in memory. Text is stored inline in the cells, so the
 * shared strings part needs no change.
 */
#include "host/datalinks/xlsx_writer.h"

#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "host/datalinks/xlsx_parts.h"
#include "host/util/strings.h"

namespace Korv::DataLinks {
namespace {

// Takes zero-based indexes and writes the one-based form: row 2, column 1 gives "B3".
std::string CellName(std::int32_t row, std::int32_t column) {
  return Util::MakeNarrowString(ColumnName(column)) + std::to_string(row + 1);
}

// Decides whether a text is stored as a number. strtod alone would also take hexadecimal,
// infinities and NaN, so their letters are ruled out: "-1.5" and "1e5" are numbers, while "0x10",
// "inf" and "1e999" (out of range) stay text.
bool IsNumber(std::string const& text) {
  if (text.empty() || text.front() == ' ' || text.front() == '+') return false;
  char* end = nullptr;
  errno = 0;
  std::strtod(text.c_str(), &end);
  return *end == '\0' && errno == 0 && text.find_first_of("xXnNiI") == std::string::npos;
}

// Every row and cell gets its address written out, as the reader reckons
// it, so that new cells can be put in order.
bool NumberCells(pugi::xml_node data, std::wstring& message) {
  std::int64_t row = -1;
  for (pugi::xml_node rowNode : data.children()) {
    if (LocalName(rowNode.name()) != "row") continue;
    if (pugi::xml_attribute const r = rowNode.attribute("r")) {
      // Text that does not start with a number gives 0 and so row -1, which the range check below
      // refuses.
      row = std::strtoll(r.value(), nullptr, 10) - 1;
    } else {
      ++row;
      rowNode.append_attribute("r") = std::to_string(row + 1).c_str();
    }
    if (row < 0 || row >= kMaxSheetRows) {
      message = L"a row out of order";
      return false;
    }
    std::int64_t column = -1;
    for (pugi::xml_node cell : rowNode.children()) {
      if (LocalName(cell.name()) != "c") continue;
      if (pugi::xml_attribute const r = cell.attribute("r")) {
        auto const address = ParseCellAddress(Util::MakeWideString(r.value()));
        if (!address || address->first != row) {
          message = L"a cell at \"" + Util::MakeWideString(r.value()) + L"\"";
          return false;
        }
        // Later cells without a reference count on from here: after "C1", the next one becomes
        // "D1".
        column = address->second;
      } else {
        ++column;
        cell.append_attribute("r") = CellName(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column)).c_str();
      }
    }
  }
  return true;
}

// Relies on NumberCells having run, which gives every row its number.
std::int64_t RowOf(pugi::xml_node row) { return std::strtoll(row.attribute("r").value(), nullptr, 10) - 1; }
// After NumberCells each cell has an address that parses, so the 0 is just a fallback.
std::int32_t ColumnOf(pugi::xml_node cell) {
  auto const address = ParseCellAddress(Util::MakeWideString(cell.attribute("r").value()));
  return address ? address->second : 0;
}

// Finds the row or makes it at its place. With rows 1 and 5 present, asking for index 2 stops at
// row 5 and inserts a row "3" before it; with no larger row it is appended. The search ends at the
// first larger number, so it counts on ascending rows.
pugi::xml_node RowNode(pugi::xml_node data, std::int32_t row, std::string const& prefix) {
  pugi::xml_node before;
  for (pugi::xml_node node : data.children()) {
    if (LocalName(node.name()) != "row") continue;
    std::int64_t const at = RowOf(node);
    if (at == row) return node;
    if (at > row) {
      before = node;
      break;
    }
  }
  pugi::xml_node made = before ? data.insert_child_before((prefix + "row").c_str(), before)
                                     : data.append_child((prefix + "row").c_str());
  made.append_attribute("r") = std::to_string(row + 1).c_str();
  return made;
}

// Works like RowNode, within one row and by column, and likewise counts on cells in ascending
// order.
pugi::xml_node CellNode(pugi::xml_node rowNode, std::int32_t row, std::int32_t column, std::string const& prefix) {
  pugi::xml_node before;
  for (pugi::xml_node node : rowNode.children()) {
    if (LocalName(node.name()) != "c") continue;
    std::int32_t const at = ColumnOf(node);
    if (at == column) return node;
    if (at > column) {
      before = node;
      break;
    }
  }
  pugi::xml_node made = before ? rowNode.insert_child_before((prefix + "c").c_str(), before)
                                     : rowNode.append_child((prefix + "c").c_str());
  made.append_attribute("r") = CellName(row, column).c_str();
  return made;
}

void SetCell(pugi::xml_node cell, std::string const& text, std::string const& prefix) {
  while (pugi::xml_node child = cell.first_child()) cell.remove_child(child);
  // The old type must go along with the old content, or a new number could be read as a shared
  // string index. Other attributes, such as the style, stay, and an empty text leaves the cell in
  // place without a value.
  cell.remove_attribute("t");
  if (text.empty()) return;
  if (IsNumber(text)) {
    cell.append_child((prefix + "v").c_str()).text().set(text.c_str());
    return;
  }
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node t = cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
  // Without this, leading and trailing spaces may be dropped by programs that open the workbook.
  t.append_attribute("xml:space") = "preserve";
  t.text().set(text.c_str());
}

// Gives up one reference; libzip destroys the source when the last one is gone.
struct SourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

}  // namespace

Korv::ErrorStatus ReplaceXlsxCells(std::string_view bytes, std::wstring const& sheetName, KrCellRange const& at,
                                   std::vector<std::vector<std::wstring>> const& values, ReadLimits const& limits,
                                   std::string& out, std::wstring& message) {
  XlsxPackage package(bytes, limits.maxUnpackedBytes);
  if (package.status() != Korv::eOk) {
    message = package.message();
    return package.status();
  }
  Korv::ErrorStatus status = Korv::eOk;
  std::vector<WorkbookSheet> sheets;
  if (!ReadSheetList(package, sheets, status, message)) return status;
  std::optional<WorkbookSheet> const sheet = FindSheet(sheets, sheetName);
  if (!sheet) {
    message = L"the workbook has no sheet \"" + sheetName + L"\"";
    return Korv::eDataLinkSheetNotFound;
  }
  pugi::xml_document document;
  if (!ParsePart(package, sheet->part, true, document, status, message)) return status;
  pugi::xml_node const data = Child(Child(document, "worksheet"), "sheetData");
  if (!data) {
    message = L"the sheet \"" + sheet->name + L"\" has no sheet data";
    return Korv::eDataLinkNotASpreadsheet;
  }
  if (!NumberCells(data, message)) return Korv::eDataLinkNotASpreadsheet;
  // New elements take the prefix the sheet data is written with.
  std::string_view const dataName = data.name();
  // "x:sheetData" has 11 characters and its local name 9, which leaves "x:"; without a prefix this
  // is empty.
  std::string const prefix(dataName.substr(0, dataName.size() - LocalName(data.name()).size()));
  for (std::size_t r = 0; r < values.size(); ++r) {
    // Only the top left corner of the range is used; the size comes from the values, whose rows
    // may differ in length. With topRow 4, the third line goes to index 6, written as row "7".
    std::int32_t const row = at.topRow + static_cast<std::int32_t>(r);
    pugi::xml_node rowNode = RowNode(data, row, prefix);
    for (std::size_t c = 0; c < values[r].size(); ++c) {
      std::int32_t const column = at.leftColumn + static_cast<std::int32_t>(c);
      SetCell(CellNode(rowNode, row, column, prefix), Util::MakeNarrowString(values[r][c]), prefix);
    }
  }
  std::ostringstream xml;
  document.save(xml, "", pugi::format_raw);
  std::string const part = xml.str();

  // The package is rewritten into a buffer source, which then holds it.
  zip_error_t error;
  zip_error_init(&error);
  // The source gets a malloc'd copy of its own: rewriting replaces and
  // frees the buffer it was made with.
  void* const copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (copy == nullptr) {
    message = L"no memory to rewrite the workbook";
    return Korv::eDataLinkWriteFailed;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  std::unique_ptr<zip_source_t, SourceDeleter> source(zip_source_buffer_create(copy, bytes.size(), 1, &error));
  // Until a source exists, the copy has no other owner.
  if (!source) std::free(copy);
  zip_t* archive = source ? zip_open_from_source(source.get(), 0, &error) : nullptr;
  bool ok = archive != nullptr;
  if (ok) {
    // The open archive owns one reference and gives it up when closed or discarded. This second
    // one keeps the source alive for reading the result back, and is released by the unique_ptr.
    zip_source_keep(source.get());
    zip_int64_t const index = zip_name_locate(archive, sheet->part.c_str(), 0);
    // The text is not copied: libzip reads it during zip_close, so part must live until then.
    zip_source_t* const replacement = zip_source_buffer(archive, part.data(), part.size(), 0);
    ok = index >= 0 && replacement != nullptr &&
         zip_file_replace(archive, static_cast<zip_uint64_t>(index), replacement, ZIP_FL_ENC_UTF_8) == 0;
    // A successful replace hands the source to the archive; in the other cases it must be freed
    // here.
    if (!ok && replacement != nullptr) zip_source_free(replacement);
    if (ok) {
      ok = zip_close(archive) == 0;
      // A failed close leaves the archive open, so it still has to be discarded.
      if (!ok) zip_discard(archive);
    } else {
      zip_discard(archive);
    }
  }
  // After the close the source holds the rewritten package. Its length is found by seeking to the
  // end, then it is read from the start.
  if (ok && zip_source_open(source.get()) == 0) {
    zip_source_seek(source.get(), 0, SEEK_END);
    zip_int64_t const size = zip_source_tell(source.get());
    zip_source_seek(source.get(), 0, SEEK_SET);
    out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    // An empty or short read counts as failure. By then out has been resized, so its content is
    // valid only when eOk is returned.
    ok = size > 0 && zip_source_read(source.get(), out.data(), out.size()) == size;
    zip_source_close(source.get());
  } else {
    ok = false;
  }
  zip_error_fini(&error);
  if (!ok) {
    message = L"the workbook cannot be rewritten";
    return Korv::eDataLinkWriteFailed;
  }
  return Korv::eOk;
}

}  // namespace Korv::DataLinks
