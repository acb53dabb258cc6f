#pragma once

// A custom entity class for tests, registered at run time as a module
// registers its own: "KorvSampleEntity", deriving from KrDbEntity, with a
// pseudo-constructor. It names another object (its definition, say) and
// holds a number, filed for every filer. Header-only, for test executables.

#include <cstdint>

#include "host/db/dwg_filer.h"
#include "host/db/entity.h"
#include "host/rx/rx_class.h"

namespace Korv::Testing {

class SampleEntity : public KrDbEntity {
 public:
  static constexpr const wchar_t* kClassName = L"KorvSampleEntity";

  static KrRxClass* desc() { return krrxFindKrRxClass(kClassName); }
  static SampleEntity* cast(KrRxObject const* object) {
    return object != nullptr && desc() != nullptr && object->isKindOf(desc())
               ? const_cast<SampleEntity*>(static_cast<SampleEntity const*>(object))
               : nullptr;
  }
  static KrRxClass* Register() {
    if (KrRxClass* const known = desc()) return known;
    return newKrRxClass(kClassName, L"KrDbEntity", 33, 1, 0, []() -> KrRxObject* { return new SampleEntity; },
                        L"KORVSAMPLEENTITY", L"KORV_TESTS");
  }
  static void Unregister() {
    if (KrRxClass* const known = desc()) deleteKrRxClass(known);
  }

  KrRxClass* isA() const override { return desc(); }

  KrDbObjectId target() const {
    assertReadEnabled();
    return target_;
  }
  void setTarget(KrDbObjectId target) {
    assertWriteEnabled();
    target_ = target;
  }
  std::int32_t value() const {
    assertReadEnabled();
    return value_;
  }
  void setValue(std::int32_t value) {
    assertWriteEnabled();
    value_ = value;
  }

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override {
    if (Korv::ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
    filer->readObjectId(&target_);
    filer->readInt32(&value_);
    return filer->filerStatus();
  }
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override {
    if (Korv::ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
    filer->writeObjectId(target_);
    filer->writeInt32(value_);
    return filer->filerStatus();
  }

 private:
  KrDbObjectId target_;
  std::int32_t value_ = 0;
};

}  // namespace Korv::Testing
