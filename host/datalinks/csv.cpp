// Comma-separated text, as RFC 4180 has it: records end with CRLF (a bare
// LF is taken too), fields are separated by commas, a field in double
// quotes may hold commas, quotes (doubled) and line ends. Text that breaks
// the quoting rules is refused rather than guessed at.

#include <string>

#include "host/datalinks/csv_parser.h"
#include "host/datalinks/sheet_builder.h"
#include "host/datalinks/spreadsheet.h"
#include "host/util/strings.h"

namespace Korv::DataLinks {

// Walks the bytes once, each turn taking one field and then whatever ends it. Fields reach the
// sink as they are found, so a caller may already hold cells when a later line fails, and must go
// by the returned status.
Korv::ErrorStatus ParseCsv(std::string_view bytes, CsvFieldSink const& sink, std::wstring& message) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    message = L"the text holds a NUL byte: not comma-separated text";
    return Korv::eDataLinkNotASpreadsheet;
  }
  std::int64_t row = 0;
  std::int64_t column = 0;
  std::int64_t line = 1;
  std::size_t at = 0;
  auto fail = [&](std::wstring const& why) {
    message = L"line " + std::to_wstring(line) + L": " + why;
    return Korv::eDataLinkNotASpreadsheet;
  };
  auto emit = [&](std::string_view field) {
    if (row >= kMaxSheetRows || column >= kMaxSheetColumns) return false;
    return sink(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), field);
  };
  // One buffer serves every quoted field, and the view given to the sink points into it. The sink
  // must copy what it wants to keep, since the next quoted field clears it.
  std::string quoted;
  while (at < bytes.size()) {
    // One field.
    std::string_view field;
    if (bytes[at] == '"') {
      quoted.clear();
      std::int64_t const startLine = line;
      std::size_t i = at + 1;
      bool closed = false;
      while (i < bytes.size()) {
        char const c = bytes[i];
        if (c == '"') {
          if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
            quoted.push_back('"');
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        if (c == '\n') ++line;
        quoted.push_back(c);
        ++i;
      }
      if (!closed) {
        // Line ends inside the quotes have moved the count on, so the error goes back to the line
        // where the field opened.
        line = startLine;
        return fail(L"a quoted field is not closed");
      }
      if (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
        return fail(L"text after the closing quote of a field");
      }
      field = quoted;
      at = i;
    } else {
      std::size_t i = at;
      while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
        if (bytes[i] == '"') return fail(L"a quote inside a field that is not quoted");
        ++i;
      }
      field = bytes.substr(at, i - at);
      at = i;
    }
    // A false answer means the sheet limits or the sink's own refusal, and both end the walk with
    // the same status.
    if (!emit(field)) {
      message = L"line " + std::to_wstring(line) + L": more cells than a sheet holds";
      return Korv::eDataLinkSourceTooLarge;
    }
    // What ends it.
    if (at >= bytes.size()) break;
    if (bytes[at] == ',') {
      ++column;
      ++at;
      // A comma that ends the text still has an empty field after it, which the loop would not
      // reach: "a,b," has three fields.
      if (at == bytes.size() && !emit({})) return Korv::eDataLinkSourceTooLarge;
      continue;
    }
    // CR and LF together count as one record end; a CR alone ends a record too.
    if (bytes[at] == '\r') {
      if (at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
    }
    ++at;
    ++line;
    ++row;
    column = 0;
  }
  return Korv::eOk;
}

ReadResult ReadCsv(std::string_view bytes, std::optional<KrCellRange> const& range, ReadLimits const& limits) {
  SheetBuilder builder(range, limits.maxCells);
  ReadResult result;
  if (!builder.Start(result.message)) {
    result.status = Korv::eDataLinkSourceTooLarge;
    return result;
  }
  bool tooMany = false;
  Korv::ErrorStatus const status = ParseCsv(
      bytes,
      [&](std::int32_t row, std::int32_t column, std::string_view field) {
        // Empty fields never reach the builder, so a row of bare commas uses up none of the cell
        // limit.
        if (field.empty()) return true;
        if (!builder.Add(row, column, KrValue(Util::MakeWideString(field)))) {
          tooMany = true;
          return false;
        }
        return true;
      },
      result.message);
  // Tested before the status: ParseCsv reports a refusal by the sink as a full sheet, and that
  // message is replaced here with the limit that was really met.
  if (tooMany) {
    result.status = Korv::eDataLinkSourceTooLarge;
    result.message = L"more than " + std::to_wstring(limits.maxCells) + L" used cells";
    return result;
  }
  if (status != Korv::eOk) {
    result.status = status;
    return result;
  }
  return builder.Finish();
}

// Quotes only the fields that need it, doubling the quotes inside, so that ParseCsv reads the same
// text back: a"b is written as "a""b". Each record ends with CRLF, the last one included.
std::string FormatCsv(std::vector<std::vector<std::wstring>> const& rows) {
  std::string text;
  for (auto const& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text.push_back(',');
      std::string const field = Util::MakeNarrowString(row[c]);
      if (field.find_first_of(",\"\r\n") == std::string::npos) {
        text += field;
        continue;
      }
      text.push_back('"');
      for (char const ch : field) {
        if (ch == '"') text.push_back('"');
        text.push_back(ch);
      }
      text.push_back('"');
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace Korv::DataLinks
