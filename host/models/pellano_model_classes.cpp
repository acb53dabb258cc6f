// The parts of the model-review classes that live in the host library: the
// class objects are found by name, since KrBIMUnderlayZdx.zdx registers
// them when it loads and deletes them when it goes.

#include <string>

#include "host/app/dynamic_linker.h"
#include "host/models/model_status.h"
#include "host/models/pellano_model.h"
#include "host/models/pellano_model_def.h"

namespace {

template <typename T>
T* CastTo(KrRxObject const* object) {
  KrRxClass const* const cls = T::desc();
  return object != nullptr && cls != nullptr && object->isKindOf(cls) ? const_cast<T*>(static_cast<T const*>(object))
                                                                       : nullptr;
}

}  // namespace

KrRxClass* KrDbPellanoModelDef::desc() { return krrxFindKrRxClass(kClassName); }
KrDbPellanoModelDef* KrDbPellanoModelDef::cast(KrRxObject const* object) { return CastTo<KrDbPellanoModelDef>(object); }
KrDbPellanoModelDef::~KrDbPellanoModelDef() = default;

KrRxClass* KrDbPellanoModel::desc() { return krrxFindKrRxClass(kClassName); }
KrDbPellanoModel* KrDbPellanoModel::cast(KrRxObject const* object) { return CastTo<KrDbPellanoModel>(object); }
KrDbPellanoModel::~KrDbPellanoModel() = default;

namespace Korv::Models {

bool DemandLoadModelClasses() {
  if (KrDbPellanoModelDef::desc() != nullptr && KrDbPellanoModel::desc() != nullptr) return true;
  krrxLoadModule(kModelModuleName, false);
  return KrDbPellanoModelDef::desc() != nullptr && KrDbPellanoModel::desc() != nullptr;
}

std::wstring DescribeModelStatus(ErrorStatus status) {
  switch (static_cast<int>(status)) {
    case eOk: return L"loaded";
    case eModelFileNotFound: return L"the file is not there";
    case eModelFileUnreadable: return L"the file cannot be read";
    case eModelFileNotAModel: return L"the file is no model-review file of its kind";
    case eModelFileVersion: return L"the file is of a format version this host does not read";
    case eModelFileInvalid: return L"the file's header is damaged";
    case eModelModuleMissing: return L"the module KrBIMUnderlayZdx.zdx is not loaded";
    default: return L"status " + std::to_wstring(static_cast<int>(status));
  }
}

}  // namespace Korv::Models
