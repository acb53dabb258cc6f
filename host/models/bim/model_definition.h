#pragma once

// The code behind KrDbPellanoModelDef (host/models/pellano_model_def.h).
// The drawing file keeps the saved path; the undo and copy filers keep the
// whole state, so undo puts back a definition loaded as it was.

#include <optional>
#include <string>

#include "host/models/pellano_model_def.h"

namespace KrBim {

class ModelDefinition final : public KrDbPellanoModelDef {
 public:
  ModelDefinition() = default;
  ~ModelDefinition() override;

  KrRxClass* isA() const override;

  std::wstring sourceFileName() const override;
  std::wstring activeFileName() const override;
  Korv::ErrorStatus setSourceFileName(const wchar_t* path) override;
  bool isLoaded() const override;
  Korv::ErrorStatus load() override;
  Korv::ErrorStatus unload() override;
  Korv::ErrorStatus loadStatus() const override;
  std::optional<Korv::Models::PellanoFileHeader> header() const override;
  bool isFileFound() const override;
  int entityCount() const override;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  std::wstring Find() const;

  std::wstring source_;
  // Where the file was found; looked for on first use after a drawing
  // read (the drawing's own file name is known only once it is read).
  mutable std::wstring active_;
  mutable bool searched_ = false;
  Korv::ErrorStatus loadStatus_ = Korv::eOk;
  std::optional<Korv::Models::PellanoFileHeader> header_;
};

}  // namespace KrBim
