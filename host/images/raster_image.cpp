/*
 * Keeps one placement's definition id and width, and files them after the entity's own data. A
 * width has to be finite and above zero whether it comes from the setter or from a filer.
 */
#include "host/images/raster_image.h"

#include <cmath>

#include "host/db/dwg_filer.h"

KORV_RX_DEFINE_MEMBERS(KrDbRasterImage, KrDbEntity, 0, 0, Korv::Rx::Construct<KrDbRasterImage>, L"KORVIMAGE")

KrDbRasterImage::~KrDbRasterImage() = default;

KrDbObjectId KrDbRasterImage::imageDefId() const {
  assertReadEnabled();
  return definition_;
}

Korv::ErrorStatus KrDbRasterImage::setImageDefId(KrDbObjectId definition) {
  assertWriteEnabled();
  definition_ = definition;
  return Korv::eOk;
}

double KrDbRasterImage::width() const {
  assertReadEnabled();
  return width_;
}

Korv::ErrorStatus KrDbRasterImage::setWidth(double width) {
  // Infinity and NaN need their own test, since NaN <= 0 is false. A refused width leaves the
  // entity untouched.
  if (!std::isfinite(width) || width <= 0) return Korv::eInvalidInput;
  assertWriteEnabled();
  width_ = width;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbRasterImage::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
  // Read into locals first, so that a failed or refused read leaves both members as they were.
  KrDbObjectId definition;
  double width = 1;
  filer->readObjectId(&definition);
  filer->readDouble(&width);
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  if (!std::isfinite(width) || width <= 0) {
    filer->setFilerStatus(Korv::eInvalidInput);
    return filer->filerStatus();
  }
  definition_ = definition;
  width_ = width;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbRasterImage::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
  // The id goes before the width, the order in which dwgInFields reads them.
  filer->writeObjectId(definition_);
  filer->writeDouble(width_);
  return filer->filerStatus();
}
