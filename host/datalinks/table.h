#pragma once

// A table: an entity whose content is a grid of cells that data links can
// fill (KrDbTableContent, a KrDbLinkedTableData). The content lives in the
// table: it is read while the table is open and changed while the table is
// open for write, and files with it.

#include "host/datalinks/linked_table_data.h"
#include "host/db/entity.h"

class KrDbTable;

class KORV_HOST_API KrDbTableContent : public KrDbLinkedTableData {
  KORV_RX_DECLARE_MEMBERS(KrDbTableContent);

 public:
  KrDbTableContent() = default;
  ~KrDbTableContent() override;

 private:
  friend class KrDbTable;
};

class KORV_HOST_API KrDbTable : public KrDbEntity {
  KORV_RX_DECLARE_MEMBERS(KrDbTable);

 public:
  KrDbTable();
  ~KrDbTable() override;

  KrDbTableContent* content() noexcept { return &content_; }
  KrDbTableContent const* content() const noexcept { return &content_; }

  std::int32_t numRows() const { return content_.numRows(); }
  std::int32_t numColumns() const { return content_.numColumns(); }
  Korv::ErrorStatus setSize(std::int32_t rows, std::int32_t columns) { return content_.setSize(rows, columns); }
  std::wstring textString(std::int32_t row, std::int32_t column) const { return content_.textString(row, column); }
  Korv::ErrorStatus setTextString(std::int32_t row, std::int32_t column, std::wstring const& text) {
    return content_.setValue(row, column, KrValue(text));
  }

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  KrDbTableContent content_;
};

// The content of a table (null for null).
KORV_HOST_API KrDbTableContent const* krdbGetConstContent(KrDbTable const* table);
