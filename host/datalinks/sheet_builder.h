#pragma once

// What both readers share: collecting the cells of one range, or of the
// used cells when no range is given, within the cell limit. Host-internal.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/datalinks/spreadsheet.h"

namespace Korv::DataLinks {

class SheetBuilder {
 public:
  SheetBuilder(std::optional<KrCellRange> const& range, std::int64_t maxCells) : range_(range), maxCells_(maxCells) {}

  // False (with the message) when a range is too large to hold.
  bool Start(std::wstring& message);
  // Takes a cell the source holds; false when the used cells are too many
  // to hold (only without a range).
  bool Add(std::int32_t row, std::int32_t column, KrValue value);
  // The cells read; eDataLinkRangeNotFound for a source without cells and
  // no range.
  ReadResult Finish();

 private:
  std::optional<KrCellRange> range_;
  std::int64_t maxCells_;
  SheetData data_;
  // Without a range: the used cells, until Finish lays them out.
  std::map<std::pair<std::int32_t, std::int32_t>, KrValue> used_;
};

}  // namespace Korv::DataLinks
