/*
 * Answers from the block table record itself, opened for read and closed within the call.
 */
#include "apps/korv/client/overlay.h"

#include "host/db/block_table_record.h"
#include "host/db/object.h"

namespace Korv::Cli {

bool IsOverlay(KrDbObjectId recordId) {
  KrDbBlockTableRecord* record = nullptr;
  if (recordId.isNull() || krdbOpenObject(record, recordId, KrDb::kForRead) != Korv::eOk) return false;
  bool const overlay = record->isFromOverlayReference();
  // The flag is copied out first, because the pointer must not be used after closing.
  record->close();
  return overlay;
}

}  // namespace Korv::Cli
