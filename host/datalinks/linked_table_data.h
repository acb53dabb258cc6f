#pragma once

// Table data that data links fill: a grid of cell values, some of whose
// rectangles (linked ranges) show a data link's data. A table holds one as
// its content (host/datalinks/table.h); a feature that extracts data keeps
// one on its own, as an object of the drawing.
//
// Linked ranges do not overlap; a cell is linked when a linked range holds
// it. Changing the data needs the object open for write: the data of a
// table is the table's, so it needs the table open for write, and the
// change is recorded for undo as the table's.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/datalinks/cell_range.h"
#include "host/datalinks/value.h"
#include "host/db/object.h"

class KrDbTableIterator;

// A cell's place in its data.
struct KORV_HOST_API KrCell {
  std::int32_t row = 0;
  std::int32_t column = 0;
};

class KORV_HOST_API KrDbLinkedTableData : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbLinkedTableData);

 public:
  // The most cells a table holds.
  static constexpr std::int64_t kMaxCells = 4 * 1024 * 1024;

  struct LinkedRange {
    KrCellRange range;
    KrDbObjectId dataLink;
  };

  KrDbLinkedTableData() = default;
  ~KrDbLinkedTableData() override;

  std::int32_t numRows() const;
  std::int32_t numColumns() const;
  // Changes the size: cells that stay keep their values, new cells are
  // empty; linked ranges that no longer fit are removed. eInvalidInput for
  // a negative size or more than kMaxCells.
  Korv::ErrorStatus setSize(std::int32_t rows, std::int32_t columns);

  // An empty value outside the grid.
  KrValue const& value(std::int32_t row, std::int32_t column) const;
  std::wstring textString(std::int32_t row, std::int32_t column) const { return value(row, column).format(); }
  // eInvalidInput outside the grid.
  Korv::ErrorStatus setValue(std::int32_t row, std::int32_t column, KrValue value);

  // Links `range` (inside the grid: eInvalidInput otherwise) to a data link;
  // eInvalidInput also for a null link, and when the range overlaps another
  // linked range. The data link's target list is the caller's to keep
  // (KrDbDataLink::addTarget).
  Korv::ErrorStatus setDataLink(KrCellRange const& range, KrDbObjectId dataLink);
  bool isLinked(std::int32_t row, std::int32_t column) const;
  // The link and the linked range of a linked cell; eKeyNotFound for a cell
  // that is not linked.
  Korv::ErrorStatus getDataLink(std::int32_t row, std::int32_t column, KrDbObjectId& dataLink) const;
  Korv::ErrorStatus getDataLinkRange(std::int32_t row, std::int32_t column, KrCellRange& range) const;
  // Unlinks the linked range that `range` is (eKeyNotFound when none is);
  // the cells keep their values.
  Korv::ErrorStatus removeDataLink(KrCellRange const& range);
  // Unlinks every range; answers how many there were.
  std::size_t removeDataLink();
  std::vector<LinkedRange> const& linkedRanges() const;

  // A walk over every cell, row by row; it reads the data as it is while
  // it walks. The caller owns it; the data must stay open meanwhile.
  std::unique_ptr<KrDbTableIterator> getIterator() const;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 protected:
  // The object whose open state the data follows: a table for its content.
  void setContainer(KrDbObject* container) noexcept { container_ = container; }

  // What a table files for its content (the base object's fields are the
  // table's).
  Korv::ErrorStatus FileOut(KrDbDwgFiler* filer) const;
  Korv::ErrorStatus FileIn(KrDbDwgFiler* filer);

 private:
  void ReadEnable() const;
  void WriteEnable();

  KrDbObject* container_ = nullptr;
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  std::vector<KrValue> cells_;
  std::vector<LinkedRange> links_;
};

class KORV_HOST_API KrDbTableIterator {
 public:
  explicit KrDbTableIterator(KrDbLinkedTableData const& data) : data_(data) {}
  KrDbTableIterator(KrDbTableIterator const&) = delete;
  KrDbTableIterator& operator=(KrDbTableIterator const&) = delete;

  void start() noexcept { at_ = 0; }
  bool done() const;
  void step() noexcept { ++at_; }
  // The current cell; eInvalidInput when done().
  Korv::ErrorStatus getCell(KrCell& cell) const;

 private:
  KrDbLinkedTableData const& data_;
  std::int64_t at_ = 0;
};
