/*
 * Turns sheets of cell texts into the bytes of a workbook in two stages: WorkbookParts builds a
 * map from part names to XML, and ZipParts packs such a map into an archive held in memory.
 * Workbook runs both, while a test that needs a damaged package can change or drop entries of the
 * map before zipping it. One string list serves all sheets of a workbook, so it is filled while
 * they are written and becomes a part only after the last one.
 */
#pragma once

// Test support: workbook packages (.xlsx) made in memory with libzip, with
// the parts a spreadsheet program writes (content types, relations, the
// workbook, shared strings, one part per sheet), or with any parts a test
// wants to get wrong. Header-only, for test and benchmark executables
// (they link libzip).

#include <zip.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Korv::DataLinks::Testing {

// Parts by name, zipped in name order (deflated unless `stored`).
inline std::string ZipParts(std::map<std::string, std::string> const& parts, bool stored = false) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* const buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* const archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot make a zip");
  // The archive owns the source once it is opened, and zip_close releases it. This extra reference
  // keeps the buffer alive so that the finished bytes can be read back below.
  zip_source_keep(buffer);
  for (auto const& [name, content] : parts) {
    // The source points into the map's string without copying it (the final 0 leaves ownership
    // with the map), and libzip reads it only in zip_close, so `parts` must stay unchanged until
    // then.
    zip_source_t* const part = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_int64_t const index = zip_file_add(archive, name.c_str(), part, ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("cannot add " + name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
  }
  // Compression and writing happen here, not in the loop, so the buffer holds no finished archive
  // before this succeeds.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write the zip");
  zip_source_open(buffer);
  // The size is found by seeking to the end; the second seek goes back to the start, without which
  // the read would return nothing.
  zip_source_seek(buffer, 0, SEEK_END);
  zip_int64_t const size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

inline std::string Escaped(std::string const& text) {
  std::string out;
  for (char const c : text) {
    // Each input character is replaced once, so the ampersand of an entity just written is not
    // escaped again. The apostrophe can stay as it is because attributes here are put in double
    // quotes.
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A sheet: rows of cell texts; a text that reads as a number is written
// as a number, the rest as shared strings; "" leaves the cell out.
struct Sheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
};

inline bool LooksNumeric(std::string const& text) {
  // For an empty text strtod stops at once on the terminator, which the test below would take for
  // a number.
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // Numeric only if strtod used up the whole text: "-3.5" and "1e5" pass, "12a" stops at the "a"
  // and becomes a shared string.
  return *end == '\0';
}

inline std::string ColumnLetters(std::size_t column) {
  std::string name;
  // Letters count from 1 with no zero digit, hence the n - 1 in both places. Column 27 starts with
  // n = 28: 27 % 26 gives "B", n becomes 1 and gives "A" in front, so "AB". Column 25 is "Z" and
  // column 26 is "AA".
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// The parts of a workbook of `sheets` (sheet parts named sheet1.xml, ...).
inline std::map<std::string, std::string> WorkbookParts(std::vector<Sheet> const& sheets) {
  std::map<std::string, std::string> parts;
  std::vector<std::string> strings;
  std::map<std::string, std::size_t> index;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  std::string list;
  std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    std::string const n = std::to_string(s + 1);
    list += "<sheet name=\"" + Escaped(sheets[s].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::string data;
    for (std::size_t r = 0; r < sheets[s].rows.size(); ++r) {
      data += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (std::size_t c = 0; c < sheets[s].rows[r].size(); ++c) {
        std::string const& text = sheets[s].rows[r][c];
        // Skipping still advances the column, so later cells keep their place: "a", "", "b" in the
        // first row gives A1 and C1.
        if (text.empty()) continue;
        std::string const ref = ColumnLetters(c) + std::to_string(r + 1);
        if (LooksNumeric(text)) {
          data += "<c r=\"" + ref + "\"><v>" + text + "</v></c>";
          continue;
        }
        // Equal texts share one entry across all sheets. The emplace offers the next free position
        // and leaves an existing one alone: "x", "y", "x" are written as 0, 1, 0, and the list
        // grows only for the first two.
        auto const [at, added] = index.emplace(text, strings.size());
        if (added) strings.push_back(text);
        data += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(at->second) + "</v></c>";
      }
      data += "</row>";
    }
    parts["xl/worksheets/sheet" + n + ".xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + data + "</sheetData></worksheet>";
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  // The id ends in a letter, so it can't clash with the numbered sheet ids. The relation is
  // written even when no cell holds a string, and the part below then exists with an empty list.
  rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"sharedStrings.xml\"/></Relationships>";
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (std::string const& text : strings) sst += "<si><t>" + Escaped(text) + "</t></si>";
  parts["xl/sharedStrings.xml"] = sst + "</sst>";
  parts["xl/workbook.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + list + "</sheets></workbook>";
  parts["xl/_rels/workbook.xml.rels"] = rels;
  parts["[Content_Types].xml"] = types + "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  return parts;
}

inline std::string Workbook(std::vector<Sheet> const& sheets) { return ZipParts(WorkbookParts(sheets)); }

}  // namespace Korv::DataLinks::Testing
