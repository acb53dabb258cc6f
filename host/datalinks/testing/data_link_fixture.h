#pragma once

// Test support for data links: helpers that add tables, link them to links
// and update links as a command would (through opens, so that undo records
// every step), and read back what tables show. Header-only, for tests and
// benchmarks.

#include <memory>
#include <string>

#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/platform/scratch_folder.h"

namespace Korv::DataLinks::Testing {

// Adds a table of that size to the model space of `database`; null when
// that fails.
inline KrDbObjectId AddTable(KrDbDatabase& database, std::int32_t rows, std::int32_t columns) {
  KrDbBlockTableRecord* space = nullptr;
  KrDbObjectId id;
  if (krdbOpenObject(space, database.modelSpaceId(), KrDb::kForWrite) != Korv::eOk) return id;
  auto table = std::make_unique<KrDbTable>();
  table->setSize(rows, columns);
  if (space->appendKrDbEntity(id, table.get()) == Korv::eOk) table.release()->close();
  space->close();
  return id;
}

// Links `range` of the target (a table or linked table data) to the link,
// and the link to the target.
inline Korv::ErrorStatus LinkTarget(KrDbObjectId target, KrCellRange const& range, KrDbObjectId link) {
  KrDbObject* object = nullptr;
  Korv::ErrorStatus status = krdbOpenObject(object, target, KrDb::kForWrite);
  if (status != Korv::eOk) return status;
  KrDbLinkedTableData* data = KrDbLinkedTableData::cast(object);
  if (KrDbTable* const table = KrDbTable::cast(object)) data = table->content();
  status = data != nullptr ? data->setDataLink(range, link) : Korv::eNotThatKindOfClass;
  object->close();
  if (status != Korv::eOk) return status;
  KrDbDataLink* opened = nullptr;
  if ((status = krdbOpenObject(opened, link, KrDb::kForWrite)) != Korv::eOk) return status;
  status = opened->addTarget(target);
  opened->close();
  return status;
}

inline Korv::ErrorStatus Update(KrDbObjectId link, KrDb::UpdateDirection direction = KrDb::kUpdateDirectionSourceToData,
                                std::wstring* why = nullptr) {
  KrDbDataLink* opened = nullptr;
  Korv::ErrorStatus status = krdbOpenObject(opened, link, KrDb::kForWrite);
  if (status != Korv::eOk) return status;
  status = opened->update(direction, KrDb::kUpdateOptionNone);
  if (why != nullptr) *why = opened->lastUpdateError();
  opened->close();
  return status;
}

// A table's cells as texts, row by row ("a|b/c|d").
inline std::wstring Cells(KrDbObjectId table) {
  KrDbTable* opened = nullptr;
  if (krdbOpenObject(opened, table, KrDb::kForRead) != Korv::eOk) return L"?";
  std::wstring text;
  for (std::int32_t r = 0; r < opened->numRows(); ++r) {
    if (r > 0) text += L"/";
    for (std::int32_t c = 0; c < opened->numColumns(); ++c) text += (c > 0 ? L"|" : L"") + opened->textString(r, c);
  }
  opened->close();
  return text;
}

inline KrValue CustomData(KrDbObjectId link, const wchar_t* key = KrDbDataLink::kSourceDateKey) {
  KrDbDataLink* opened = nullptr;
  KrValue value;
  if (krdbOpenObject(opened, link, KrDb::kForRead) != Korv::eOk) return value;
  opened->getCustomData(key, &value);
  opened->close();
  return value;
}

}  // namespace Korv::DataLinks::Testing
