/*
 * Files a table as its entity data followed by its cell content, in the same order both ways, and
 * ties the content to its table on construction.
 */
#include "host/datalinks/table.h"

KORV_RX_DEFINE_MEMBERS(KrDbTableContent, KrDbLinkedTableData, 0, 0, nullptr, L"TABLECONTENT")
KORV_RX_DEFINE_MEMBERS(KrDbTable, KrDbEntity, 0, 0, Korv::Rx::Construct<KrDbTable>, L"KORVTABLE")

KrDbTableContent::~KrDbTableContent() = default;

KrDbTable::KrDbTable() { content_.setContainer(this); }

KrDbTable::~KrDbTable() = default;

Korv::ErrorStatus KrDbTable::dwgInFields(KrDbDwgFiler* filer) {
  // A failure in the entity part returns here, before the content is read from a filer that has
  // already failed.
  if (Korv::ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
  return content_.FileIn(filer);
}

Korv::ErrorStatus KrDbTable::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
  return content_.FileOut(filer);
}

KrDbTableContent const* krdbGetConstContent(KrDbTable const* table) {
  return table != nullptr ? table->content() : nullptr;
}
