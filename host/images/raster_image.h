#pragma once

// A raster image entity: one placement of an image definition
// (KrDbRasterImageDef) in a block. Its definition counts it among its
// entities because the entity is one of its persistent reactors:
// Korv::Images::PlaceImage (host/images/image_operations.h) appends the
// entity and registers it so, in one step.

#include "host/db/entity.h"

class KORV_HOST_API KrDbRasterImage : public KrDbEntity {
  KORV_RX_DECLARE_MEMBERS(KrDbRasterImage);

 public:
  KrDbRasterImage() = default;
  ~KrDbRasterImage() override;

  KrDbObjectId imageDefId() const;
  // Needs the entity open for write. The caller registers the entity as the
  // definition's persistent reactor (PlaceImage does both).
  Korv::ErrorStatus setImageDefId(KrDbObjectId definition);
  // Width of the image in drawing units (its height follows the image's
  // proportions).
  double width() const;
  Korv::ErrorStatus setWidth(double width);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  KrDbObjectId definition_;
  double width_ = 1;
};
