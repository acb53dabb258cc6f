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
  return object != nullptr && object->isKindOf(T::desc()) ? const_cast<T*>(static_cast<T const*>(object)) : nullptr;
}

// The registered class, else a stand-in that no object is of: an open that
// asks for the class then refuses every object (a null class would mean
// "any class" to krdbOpenObject), and creating one gives null. Its name is
// no class name a drawing file can make an object of.
KrRxClass* Registered(const wchar_t* name, const wchar_t* standInName, KrRxClass const* parent) {
  if (KrRxClass* const registered = krrxFindKrRxClass(name)) return registered;
  return Korv::Rx::RegisterHostClass(standInName, parent, 0, 0, nullptr, nullptr);
}

}  // namespace

KrRxClass* KrDbPellanoModelDef::desc() {
  return Registered(kClassName, L"KrDbPellanoModelDef (module not loaded)", KrDbObject::desc());
}
bool KrDbPellanoModelDef::isRegistered() { return krrxFindKrRxClass(kClassName) != nullptr; }
KrDbPellanoModelDef* KrDbPellanoModelDef::cast(KrRxObject const* object) { return CastTo<KrDbPellanoModelDef>(object); }
KrDbPellanoModelDef::~KrDbPellanoModelDef() = default;

KrRxClass* KrDbPellanoModel::desc() {
  return Registered(kClassName, L"KrDbPellanoModel (module not loaded)", KrDbEntity::desc());
}
bool KrDbPellanoModel::isRegistered() { return krrxFindKrRxClass(kClassName) != nullptr; }
KrDbPellanoModel* KrDbPellanoModel::cast(KrRxObject const* object) { return CastTo<KrDbPellanoModel>(object); }
KrDbPellanoModel::~KrDbPellanoModel() = default;

namespace Korv::Models {

bool DemandLoadModelClasses() {
  if (KrDbPellanoModelDef::isRegistered() && KrDbPellanoModel::isRegistered()) return true;
  krrxLoadModule(kModelModuleName, false);
  return KrDbPellanoModelDef::isRegistered() && KrDbPellanoModel::isRegistered();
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
