// The parts of the model-review classes that live in the host library: the
// class objects, which KrBIMUnderlayZdx.zdx registers when it loads and
// hands over here, and takes back before it deletes them.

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

KrRxClass* g_definitionClass = nullptr;
KrRxClass* g_referenceClass = nullptr;

// While the module is not loaded: a stand-in that no object is of, so that
// an open asking for the class refuses every object (a null class would
// mean "any class" to krdbOpenObject), and creating one gives null. Its name
// is no class name a drawing file can make an object of.
KrRxClass* StandIn(const wchar_t* name, KrRxClass const* parent) {
  return Korv::Rx::RegisterHostClass(name, parent, 0, 0, nullptr, nullptr);
}

}  // namespace

KrRxClass* KrDbPellanoModelDef::desc() {
  if (g_definitionClass != nullptr) return g_definitionClass;
  static KrRxClass* const standIn = StandIn(L"KrDbPellanoModelDef (module not loaded)", KrDbObject::desc());
  return standIn;
}
bool KrDbPellanoModelDef::isRegistered() { return g_definitionClass != nullptr; }
KrDbPellanoModelDef* KrDbPellanoModelDef::cast(KrRxObject const* object) { return CastTo<KrDbPellanoModelDef>(object); }
KrDbPellanoModelDef::~KrDbPellanoModelDef() = default;

KrRxClass* KrDbPellanoModel::desc() {
  if (g_referenceClass != nullptr) return g_referenceClass;
  static KrRxClass* const standIn = StandIn(L"KrDbPellanoModel (module not loaded)", KrDbEntity::desc());
  return standIn;
}
bool KrDbPellanoModel::isRegistered() { return g_referenceClass != nullptr; }
KrDbPellanoModel* KrDbPellanoModel::cast(KrRxObject const* object) { return CastTo<KrDbPellanoModel>(object); }
KrDbPellanoModel::~KrDbPellanoModel() = default;

namespace Korv::Models {

void SetRegisteredModelClasses(KrRxClass* definition, KrRxClass* reference) {
  g_definitionClass = definition;
  g_referenceClass = reference;
}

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
