#pragma once

// A rectangle of table or sheet cells, rows and columns counted from 0 and
// both corners included, and the A1 notation of sheets ("B2", "A1:D10",
// "$A$1:$D$10"), in which column A and row 1 are index 0.

#include <cstdint>
#include <optional>
#include <string>

#include "host/export.h"

struct KORV_HOST_API KrCellRange {
  std::int32_t topRow = 0;
  std::int32_t leftColumn = 0;
  std::int32_t bottomRow = 0;
  std::int32_t rightColumn = 0;

  std::int32_t rows() const noexcept { return bottomRow - topRow + 1; }
  std::int32_t columns() const noexcept { return rightColumn - leftColumn + 1; }
  std::int64_t cellCount() const noexcept { return std::int64_t{rows()} * columns(); }
  bool contains(std::int32_t row, std::int32_t column) const noexcept {
    return row >= topRow && row <= bottomRow && column >= leftColumn && column <= rightColumn;
  }
  bool overlaps(KrCellRange const& other) const noexcept {
    return topRow <= other.bottomRow && other.topRow <= bottomRow && leftColumn <= other.rightColumn &&
           other.leftColumn <= rightColumn;
  }
  bool operator==(KrCellRange const&) const = default;
};

namespace Korv::DataLinks {

// The largest sheet the readers and the A1 notation accept.
constexpr std::int32_t kMaxSheetRows = 1048576;
constexpr std::int32_t kMaxSheetColumns = 16384;

// One cell's address ("AB12", "$AB$12"), as row and column; nothing for a
// malformed address or one outside the largest sheet.
KORV_HOST_API std::optional<std::pair<std::int32_t, std::int32_t>> ParseCellAddress(std::wstring_view text);
// "A1:D10" or "B2" (one cell); the corners may come in any order. Nothing for
// malformed text.
KORV_HOST_API std::optional<KrCellRange> ParseCellRange(std::wstring_view text);
// "A1:D10", or "B2" for one cell.
KORV_HOST_API std::wstring FormatCellRange(KrCellRange const& range);
// "A", ..., "Z", "AA", ...
KORV_HOST_API std::wstring ColumnName(std::int32_t column);

}  // namespace Korv::DataLinks
