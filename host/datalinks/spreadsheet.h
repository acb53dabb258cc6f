#pragma once

// The spreadsheet readers and writers behind data links: Office Open XML
// workbooks (.xlsx: a zip package of XML parts, read with libzip and
// pugixml) and comma-separated text (.csv, RFC 4180). A reader gives one
// sheet's cells over a range; every failure is a status with a message that
// names the file and the cause, and a reader never keeps more than its
// limits allow, whatever the input claims (a zip bomb ends in
// eDataLinkSourceTooLarge once its parts have inflated past the limit).
// Host-internal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/datalinks/cell_range.h"
#include "host/datalinks/value.h"
#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::DataLinks {

struct ReadLimits {
  // The source file as it lies on disk.
  std::uint64_t maxFileBytes = 64ull << 20;
  // Everything inflated from a package's parts, together.
  std::uint64_t maxUnpackedBytes = 64ull << 20;
  // Cells in the range read.
  std::int64_t maxCells = 1 << 20;
};

// One sheet's cells over `range`, row by row.
struct SheetData {
  KrCellRange range;
  std::vector<KrValue> cells;

  KrValue const& at(std::int32_t row, std::int32_t column) const {
    return cells[static_cast<std::size_t>(row - range.topRow) * range.columns() + (column - range.leftColumn)];
  }
};

struct ReadResult {
  Korv::ErrorStatus status = Korv::eOk;
  // Why it failed; empty on success.
  std::wstring message;
  SheetData data;
};

// The kinds of source, by extension (compared without regard to case).
enum class SourceKind { kNone, kXlsx, kCsv };
KORV_HOST_API SourceKind SourceKindOf(std::wstring const& path);

// A sheet of a workbook's bytes. An empty sheet name takes the workbook's
// first sheet; no range takes the sheet's used cells from A1 on. Numbers
// come as reals, texts (shared, inline, formula results, errors) as texts,
// booleans as "TRUE" and "FALSE".
KORV_HOST_API ReadResult ReadXlsx(std::string_view bytes, std::wstring const& sheet,
                                  std::optional<KrCellRange> const& range, ReadLimits const& limits = {});
// The records of comma-separated text (UTF-8, a leading byte-order mark
// skipped); every value is a text. A CSV file is a single sheet: the sheet
// name is not looked at.
KORV_HOST_API ReadResult ReadCsv(std::string_view bytes, std::optional<KrCellRange> const& range,
                                 ReadLimits const& limits = {});

// Reads the source file (a host path) by its kind; `rangeText` is A1
// notation or empty for the used cells. The message names the file.
KORV_HOST_API ReadResult ReadSpreadsheet(std::wstring const& path, std::wstring const& sheet,
                                         std::wstring const& rangeText, ReadLimits const& limits = {});

// Writes `values` (rows of texts) into the source file's sheet from the
// range's top-left cell on, keeping every other cell; the file is replaced
// whole (a temporary file beside it, renamed over it) or, on failure, left
// as it was. eDataLinkWriteFailed with `message` set when the file cannot
// be written.
KORV_HOST_API Korv::ErrorStatus WriteSpreadsheet(std::wstring const& path, std::wstring const& sheet,
                                                 std::wstring const& rangeText,
                                                 std::vector<std::vector<std::wstring>> const& values,
                                                 std::wstring& message, ReadLimits const& limits = {});

// Comma-separated text of `rows` (CRLF line ends; a field with a comma, a
// quote or a line end quoted, its quotes doubled).
KORV_HOST_API std::string FormatCsv(std::vector<std::vector<std::wstring>> const& rows);

}  // namespace Korv::DataLinks
