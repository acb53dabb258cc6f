#pragma once

// The code behind KrDbPellanoModel (host/models/pellano_model.h): the
// definition it shows and where. Both are filed for every filer.

#include <array>

#include "host/models/pellano_model.h"

namespace KrBim {

class ModelReference final : public KrDbPellanoModel {
 public:
  ModelReference() = default;
  ~ModelReference() override;

  KrRxClass* isA() const override;

  KrDbObjectId getDefinitionId() const override;
  Korv::ErrorStatus setDefinitionId(KrDbObjectId definition) override;
  std::array<double, 3> position() const override;
  Korv::ErrorStatus setPosition(std::array<double, 3> const& position) override;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  KrDbObjectId definition_;
  std::array<double, 3> position_{};
};

}  // namespace KrBim
