/*
 * Holds a definition's object id and a position, and files both after the base class's own fields.
 * Access is asserted on each call, so the object must be open in the matching mode.
 */
#include "host/models/bim/model_reference.h"

#include "host/db/dwg_filer.h"

namespace KrBim {

ModelReference::~ModelReference() = default;

KrRxClass* ModelReference::isA() const { return KrDbPellanoModel::desc(); }

KrDbObjectId ModelReference::getDefinitionId() const {
  assertReadEnabled();
  return definition_;
}

Korv::ErrorStatus ModelReference::setDefinitionId(KrDbObjectId definition) {
  assertWriteEnabled();
  // Stored as given: whether the id names a model definition is not checked here.
  // ModelDefinition::entityCount compares against this id.
  definition_ = definition;
  return Korv::eOk;
}

std::array<double, 3> ModelReference::position() const {
  assertReadEnabled();
  return position_;
}

Korv::ErrorStatus ModelReference::setPosition(std::array<double, 3> const& position) {
  assertWriteEnabled();
  position_ = position;
  return Korv::eOk;
}

Korv::ErrorStatus ModelReference::dwgOutFields(KrDbDwgFiler* filer) const {
  assertReadEnabled();
  if (Korv::ErrorStatus const status = KrDbPellanoModel::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeObjectId(definition_);
  for (double const coordinate : position_) filer->writeDouble(coordinate);
  return filer->filerStatus();
}

Korv::ErrorStatus ModelReference::dwgInFields(KrDbDwgFiler* filer) {
  assertWriteEnabled();
  if (Korv::ErrorStatus const status = KrDbPellanoModel::dwgInFields(filer); status != Korv::eOk) return status;
  // Locals take the values first, so a filer error leaves the id and position unchanged. The
  // order, id then three coordinates, must match dwgOutFields.
  KrDbObjectId definition;
  std::array<double, 3> position{};
  filer->readObjectId(&definition);
  for (double& coordinate : position) filer->readDouble(&coordinate);
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  definition_ = definition;
  position_ = position;
  return Korv::eOk;
}

}  // namespace KrBim
