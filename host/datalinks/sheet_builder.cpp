/*
 * Gathers cells handed over one at a time into a dense row-major block. Start must succeed before
 * Add, since with a range it sizes the array Add writes to; Finish moves the cells out, so a
 * builder serves one read.
 */
#include "host/datalinks/sheet_builder.h"

#include <algorithm>

namespace Korv::DataLinks {

bool SheetBuilder::Start(std::wstring& message) {
  if (!range_) return true;
  if (range_->cellCount() > maxCells_) {
    message = L"the range " + FormatCellRange(*range_) + L" holds more than " + std::to_wstring(maxCells_) + L" cells";
    return false;
  }
  data_.range = *range_;
  data_.cells.resize(static_cast<std::size_t>(range_->cellCount()));
  return true;
}

bool SheetBuilder::Add(std::int32_t row, std::int32_t column, KrValue value) {
  if (range_) {
    if (range_->contains(row, column)) {
      // For B2:C3 the cell (2, 1) lands at (2 - 1) * 2 + (1 - 1) = 2.
      data_.cells[static_cast<std::size_t>(row - range_->topRow) * range_->columns() + (column - range_->leftColumn)] =
          std::move(value);
    }
    // A cell outside the range is passed over, not an error.
    return true;
  }
  if (value.isEmpty()) return true;
  used_[{row, column}] = std::move(value);
  return static_cast<std::int64_t>(used_.size()) <= maxCells_;
}

ReadResult SheetBuilder::Finish() {
  ReadResult result;
  if (range_) {
    result.data = std::move(data_);
    return result;
  }
  if (used_.empty()) {
    result.status = Korv::eDataLinkRangeNotFound;
    result.message = L"the sheet holds no cells";
    return result;
  }
  // Only the far corner grows, so the box starts at A1: a lone value in C2 gives 2 rows of 3.
  KrCellRange box;
  for (auto const& [at, value] : used_) {
    box.bottomRow = std::max(box.bottomRow, at.first);
    box.rightColumn = std::max(box.rightColumn, at.second);
  }
  // Few cells can span a huge box, so the box is checked as well.
  if (box.cellCount() > maxCells_) {
    result.status = Korv::eDataLinkSourceTooLarge;
    result.message = L"the used cells " + FormatCellRange(box) + L" are more than " + std::to_wstring(maxCells_);
    return result;
  }
  result.data.range = box;
  result.data.cells.resize(static_cast<std::size_t>(box.cellCount()));
  for (auto& [at, value] : used_) {
    result.data.cells[static_cast<std::size_t>(at.first) * box.columns() + at.second] = std::move(value);
  }
  return result;
}

}  // namespace Korv::DataLinks
