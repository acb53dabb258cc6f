#pragma once

// KrDbPellanoModel: a model reference, the entity that shows an attached
// model-review model (KrDbPellanoModelDef) at a place in a block. Its class
// comes with the definition's from KrBIMUnderlayZdx.zdx
// (host/models/pellano_model_def.h).

#include <array>

#include "host/db/entity.h"
#include "host/export.h"

class KORV_HOST_API KrDbPellanoModel : public KrDbEntity {
 public:
  static constexpr const wchar_t* kClassName = L"KrDbPellanoModel";
  // As KrDbPellanoModelDef::desc() and isRegistered().
  static KrRxClass* desc();
  static bool isRegistered();
  static KrDbPellanoModel* cast(KrRxObject const* object);
  static const wchar_t* className() { return kClassName; }

  ~KrDbPellanoModel() override;

  // The definition shown; null for none.
  virtual KrDbObjectId getDefinitionId() const = 0;
  // Needs the reference open for write.
  virtual Korv::ErrorStatus setDefinitionId(KrDbObjectId definition) = 0;
  virtual std::array<double, 3> position() const = 0;
  virtual Korv::ErrorStatus setPosition(std::array<double, 3> const& position) = 0;

 protected:
  KrDbPellanoModel() = default;
};
