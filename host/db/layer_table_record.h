#pragma once

#include "host/db/symbol_table_record.h"

// A layer. Entities on a locked layer cannot be opened for write.
class KORV_HOST_API KrDbLayerTableRecord : public KrDbSymbolTableRecord {
  KORV_RX_DECLARE_MEMBERS(KrDbLayerTableRecord);

 public:
  KrDbLayerTableRecord() = default;
  ~KrDbLayerTableRecord() override;

  bool isLocked() const noexcept { return locked_; }
  // Needs the layer open for write.
  Korv::ErrorStatus setIsLocked(bool locked);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  bool locked_ = false;
};
