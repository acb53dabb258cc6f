#pragma once

// A custom object class for tests, registered at run time as a module
// registers its own: "KorvSampleObject", deriving from KrDbObject, with a
// pseudo-constructor. It holds one number and a text, filed for every filer.
// Header-only, for test executables.

#include <cstdint>
#include <string>

#include "host/db/dwg_filer.h"
#include "host/db/object.h"
#include "host/rx/rx_class.h"

namespace Korv::Testing {

class SampleObject : public KrDbObject {
 public:
  static constexpr const wchar_t* kClassName = L"KorvSampleObject";

  static KrRxClass* desc() { return krrxFindKrRxClass(kClassName); }
  static SampleObject* cast(KrRxObject const* object) {
    return object != nullptr && desc() != nullptr && object->isKindOf(desc())
               ? const_cast<SampleObject*>(static_cast<SampleObject const*>(object))
               : nullptr;
  }
  // Registers the class unless it is; answers its class object.
  static KrRxClass* Register() {
    if (KrRxClass* const known = desc()) return known;
    return newKrRxClass(kClassName, L"KrDbObject", 33, 1, 0, [] () -> KrRxObject* { return new SampleObject; },
                        L"KORVSAMPLE", L"KORV_TESTS");
  }
  static void Unregister() {
    if (KrRxClass* const known = desc()) deleteKrRxClass(known);
  }

  KrRxClass* isA() const override { return desc(); }

  std::int32_t value() const {
    assertReadEnabled();
    return value_;
  }
  void setValue(std::int32_t value) {
    assertWriteEnabled();
    value_ = value;
  }
  std::wstring const& text() const {
    assertReadEnabled();
    return text_;
  }
  void setText(std::wstring text) {
    assertWriteEnabled();
    text_ = std::move(text);
  }

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override {
    if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
    filer->readInt32(&value_);
    filer->readWideString(&text_);
    return filer->filerStatus();
  }
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override {
    if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
    filer->writeInt32(value_);
    filer->writeWideString(text_);
    return filer->filerStatus();
  }

 private:
  std::int32_t value_ = 0;
  std::wstring text_;
};

}  // namespace Korv::Testing
