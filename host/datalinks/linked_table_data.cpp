/*
 * Keeps a grid of cell values in one row-major vector beside a list of linked rectangles, and
 * files both. Calls check the open state through ReadEnable or WriteEnable, which ask the
 * container when one is set and the object itself otherwise. Three rules hold between calls:
 * cells_ has rows_ times columns_ values, each linked range lies inside the grid, and no two
 * linked ranges overlap. setSize, setDataLink and FileIn uphold them, so a lookup can stop at the
 * first range that holds a cell.
 */
#include "host/datalinks/linked_table_data.h"

#include <algorithm>

#include "host/db/dwg_filer.h"

KORV_RX_DEFINE_MEMBERS(KrDbLinkedTableData, KrDbObject, 0, 0, Korv::Rx::Construct<KrDbLinkedTableData>,
                       L"LINKEDTABLEDATA")

KrDbLinkedTableData::~KrDbLinkedTableData() = default;

// With a container set, this object's own open state is not asked at all. The container is not
// owned, so it must outlive the calls made here.
void KrDbLinkedTableData::ReadEnable() const {
  if (container_ != nullptr) {
    container_->assertReadEnabled();
  } else {
    assertReadEnabled();
  }
}

// The setters call this after they have checked their arguments and before they change a member,
// so a refused call never asks for write.
void KrDbLinkedTableData::WriteEnable() {
  if (container_ != nullptr) {
    container_->assertWriteEnabled();
  } else {
    assertWriteEnabled();
  }
}

std::int32_t KrDbLinkedTableData::numRows() const {
  ReadEnable();
  return rows_;
}

std::int32_t KrDbLinkedTableData::numColumns() const {
  ReadEnable();
  return columns_;
}

Korv::ErrorStatus KrDbLinkedTableData::setSize(std::int32_t rows, std::int32_t columns) {
  // The product is taken in 64 bits: 65536 by 65536 would overflow a 32-bit integer, but here it
  // is 4294967296 and is refused.
  if (rows < 0 || columns < 0 || std::int64_t{rows} * columns > kMaxCells) return Korv::eInvalidInput;
  WriteEnable();
  std::vector<KrValue> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  // Copies the part both sizes share. The two indexes use different widths: going from 2x3 to 3x2,
  // the value at (1, 1) moves from 1 * 3 + 1 = 4 to 1 * 2 + 1 = 3. This has to run while rows_ and
  // columns_ still hold the old size.
  for (std::int32_t r = 0; r < std::min(rows, rows_); ++r) {
    for (std::int32_t c = 0; c < std::min(columns, columns_); ++c) {
      cells[static_cast<std::size_t>(r) * columns + c] = std::move(cells_[static_cast<std::size_t>(r) * columns_ + c]);
    }
  }
  cells_ = std::move(cells);
  rows_ = rows;
  columns_ = columns;
  // A range that sticks out is dropped whole, not trimmed. With 4 rows left, a range whose
  // bottomRow is 4 goes and one that ends at 3 stays.
  std::erase_if(links_, [&](LinkedRange const& link) {
    return link.range.bottomRow >= rows || link.range.rightColumn >= columns;
  });
  return Korv::eOk;
}

// The reference points into cells_, so it ends with the next setSize or FileIn, both of which
// replace the vector. Outside the grid it names one shared empty value that lives as long as the
// program.
KrValue const& KrDbLinkedTableData::value(std::int32_t row, std::int32_t column) const {
  static KrValue const empty;
  ReadEnable();
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return empty;
  return cells_[static_cast<std::size_t>(row) * columns_ + column];
}

Korv::ErrorStatus KrDbLinkedTableData::setValue(std::int32_t row, std::int32_t column, KrValue value) {
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return Korv::eInvalidInput;
  WriteEnable();
  cells_[static_cast<std::size_t>(row) * columns_ + column] = std::move(value);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbLinkedTableData::setDataLink(KrCellRange const& range, KrDbObjectId dataLink) {
  ReadEnable();
  // Range ends are inclusive, so bottomRow may be at most rows_ - 1. The tests on rows() and
  // columns() turn away a range whose corners are the wrong way round.
  if (dataLink.isNull() || range.topRow < 0 || range.leftColumn < 0 || range.rows() < 1 || range.columns() < 1 ||
      range.bottomRow >= rows_ || range.rightColumn >= columns_) {
    return Korv::eInvalidInput;
  }
  // Linking a range that is already linked counts as an overlap too; to change its data link,
  // remove the old one first.
  for (LinkedRange const& link : links_) {
    if (link.range.overlaps(range)) return Korv::eInvalidInput;
  }
  WriteEnable();
  links_.push_back({range, dataLink});
  return Korv::eOk;
}

bool KrDbLinkedTableData::isLinked(std::int32_t row, std::int32_t column) const {
  KrDbObjectId ignored;
  return getDataLink(row, column, ignored) == Korv::eOk;
}

// On eKeyNotFound `dataLink` is left as it was. A cell outside the grid ends there as well,
// because no linked range reaches outside.
Korv::ErrorStatus KrDbLinkedTableData::getDataLink(std::int32_t row, std::int32_t column, KrDbObjectId& dataLink) const {
  ReadEnable();
  for (LinkedRange const& link : links_) {
    if (link.range.contains(row, column)) {
      dataLink = link.dataLink;
      return Korv::eOk;
    }
  }
  return Korv::eKeyNotFound;
}

Korv::ErrorStatus KrDbLinkedTableData::getDataLinkRange(std::int32_t row, std::int32_t column, KrCellRange& range) const {
  ReadEnable();
  for (LinkedRange const& link : links_) {
    if (link.range.contains(row, column)) {
      range = link.range;
      return Korv::eOk;
    }
  }
  return Korv::eKeyNotFound;
}

Korv::ErrorStatus KrDbLinkedTableData::removeDataLink(KrCellRange const& range) {
  ReadEnable();
  // Only an equal range matches; a part of a linked range, or one that surrounds it, does not.
  // Linked ranges are disjoint, so at most one can be equal.
  auto const found = std::find_if(links_.begin(), links_.end(), [&](LinkedRange const& l) { return l.range == range; });
  if (found == links_.end()) return Korv::eKeyNotFound;
  // The place is kept as an index and the iterator is made anew for the erase, so nothing depends
  // on `found` outlasting WriteEnable.
  auto const at = found - links_.begin();
  WriteEnable();
  links_.erase(links_.begin() + at);
  return Korv::eOk;
}

std::size_t KrDbLinkedTableData::removeDataLink() {
  ReadEnable();
  std::size_t const count = links_.size();
  // With nothing to unlink, the object need not be open for write.
  if (count == 0) return 0;
  WriteEnable();
  links_.clear();
  return count;
}

// This is the live list, not a copy: adding or removing a link while walking it invalidates the
// walk.
std::vector<KrDbLinkedTableData::LinkedRange> const& KrDbLinkedTableData::linkedRanges() const {
  ReadEnable();
  return links_;
}

std::unique_ptr<KrDbTableIterator> KrDbLinkedTableData::getIterator() const {
  ReadEnable();
  return std::make_unique<KrDbTableIterator>(*this);
}

// FileIn reads exactly this order, so the two must change together. The number of cells is not
// filed; it follows from the two sizes. Write errors are not looked at one by one but asked of the
// filer at the end.
Korv::ErrorStatus KrDbLinkedTableData::FileOut(KrDbDwgFiler* filer) const {
  filer->writeInt32(rows_);
  filer->writeInt32(columns_);
  for (KrValue const& cell : cells_) cell.dwgOut(filer);
  filer->writeInt32(static_cast<std::int32_t>(links_.size()));
  for (LinkedRange const& link : links_) {
    filer->writeInt32(link.range.topRow);
    filer->writeInt32(link.range.leftColumn);
    filer->writeInt32(link.range.bottomRow);
    filer->writeInt32(link.range.rightColumn);
    filer->writeObjectId(link.dataLink);
  }
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbLinkedTableData::FileIn(KrDbDwgFiler* filer) {
  // Read whole into locals first: a short or malformed record changes
  // nothing.
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  filer->readInt32(&rows);
  filer->readInt32(&columns);
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  // Checked before the vector is made, so that a damaged size cannot ask for a huge allocation.
  // The status goes into the filer too, which makes the failure visible to whoever reads on from
  // it.
  if (rows < 0 || columns < 0 || std::int64_t{rows} * columns > kMaxCells) {
    filer->setFilerStatus(Korv::eInvalidInput);
    return filer->filerStatus();
  }
  std::vector<KrValue> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (KrValue& cell : cells) {
    if (cell.dwgIn(filer) != Korv::eOk) return filer->filerStatus();
  }
  std::int32_t count = 0;
  if (filer->readInt32(&count) != Korv::eOk) return filer->filerStatus();
  // Disjoint ranges take at least one cell each, so a 2x3 grid can have no more than 6 of them.
  if (count < 0 || count > std::int64_t{rows} * columns) {
    filer->setFilerStatus(Korv::eInvalidInput);
    return filer->filerStatus();
  }
  std::vector<LinkedRange> links;
  for (std::int32_t i = 0; i < count; ++i) {
    LinkedRange link;
    filer->readInt32(&link.range.topRow);
    filer->readInt32(&link.range.leftColumn);
    filer->readInt32(&link.range.bottomRow);
    filer->readInt32(&link.range.rightColumn);
    filer->readObjectId(&link.dataLink);
    if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
    KrCellRange const& r = link.range;
    // The range is held against the sizes just read, since rows_ and columns_ still describe the
    // old grid.
    bool const inside = r.topRow >= 0 && r.leftColumn >= 0 && r.rows() >= 1 && r.columns() >= 1 &&
                        r.bottomRow < rows && r.rightColumn < columns;
    bool const overlapping =
        std::any_of(links.begin(), links.end(), [&](LinkedRange const& other) { return other.range.overlaps(r); });
    if (!inside || overlapping) {
      filer->setFilerStatus(Korv::eInvalidInput);
      return filer->filerStatus();
    }
    links.push_back(link);
  }
  // Nothing is left that can fail, so the four members change together.
  rows_ = rows;
  columns_ = columns;
  cells_ = std::move(cells);
  links_ = std::move(links);
  return Korv::eOk;
}

// The base object's fields come first, as in dwgOutFields. A container that files the content
// itself calls FileIn and FileOut directly and so leaves them out.
Korv::ErrorStatus KrDbLinkedTableData::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  return FileIn(filer);
}

Korv::ErrorStatus KrDbLinkedTableData::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  return FileOut(filer);
}

bool KrDbTableIterator::done() const {
  // The size is asked anew each time, so a walk follows a resize. An empty grid is done at once,
  // as 0 >= 0.
  return at_ >= std::int64_t{data_.numRows()} * data_.numColumns();
}

Korv::ErrorStatus KrDbTableIterator::getCell(KrCell& cell) const {
  if (done()) return Korv::eInvalidInput;
  std::int32_t const columns = data_.numColumns();
  // columns cannot be zero here, because a grid without columns is already done(). With 3 columns,
  // at_ = 7 gives row 2, column 1.
  cell.row = static_cast<std::int32_t>(at_ / columns);
  cell.column = static_cast<std::int32_t>(at_ % columns);
  return Korv::eOk;
}
