#pragma once

// A named record of a symbol table (a block, a layer). Names are unique in
// their table among the records that are not erased, compared without
// regard to case; the record keeps the spelling it was given.

#include <memory>
#include <string>

#include "host/db/object.h"

class KORV_HOST_API KrDbSymbolTableRecord : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbSymbolTableRecord);

 public:
  KrDbSymbolTableRecord();
  ~KrDbSymbolTableRecord() override;

  // The text stays valid until the name changes.
  Korv::ErrorStatus getName(const wchar_t*& name) const;
  Korv::ErrorStatus getName(std::wstring& name) const;
  std::wstring const& name() const noexcept { return *name_; }
  // Needs the record open for write. eInvalidKey for a name no record may
  // have (IsValidName), eDuplicateKey when another record of its table that
  // is not erased has it.
  Korv::ErrorStatus setName(const wchar_t* name);

  // Not empty, and none of < > / \ " : ; ? * , = ` in it, but for a leading
  // "*" (the host's own blocks, "*Model_Space"). "|" is allowed: the host
  // names the blocks of nested references "parent|child".
  static bool IsValidName(std::wstring const& name);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  friend struct Korv::Db::ObjectAccess;
  void TakeName(std::wstring name);

  // True when name_ is the record's own text (and the record deletes it).
  bool OwnsName() const noexcept;

  // Every drawing has the model and paper space blocks and layer "0": a
  // record of one of their names points at one text of the process, not a
  // text of its own (a project opens a drawing per reference); any other
  // name is the record's own, made with new. Never null.
  std::wstring const* name_;
};
