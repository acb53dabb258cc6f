#include "host/rx/rx_class.h"

#include <map>
#include <memory>
#include <set>

#include "host/rx/rx_object.h"
#include "host/platform/never_destroyed.h"

// The registry is a function-local static so that host classes may register
// from static initialisers of any translation unit.
class KrRxClassRegistry {
 public:
  // Never destroyed: objects destroyed at exit still ask their class.
  static KrRxClassRegistry& Instance() {
    static Korv::Platform::NeverDestroyed<KrRxClassRegistry> registry;
    return *registry;
  }

  KrRxClass* Find(std::wstring const& name) const {
    auto const found = classes_.find(name);
    return found == classes_.end() ? nullptr : found->second.get();
  }

  KrRxClass* Add(std::wstring name, std::wstring parentName, int dwgVersion, int maintenanceVersion, int proxyFlags,
                 KrRxPseudoConstructor constructor, std::wstring dxfName, std::wstring appName,
                 KrRxAppNameCallback callback, bool hostClass) {
    if (name.empty() || classes_.count(name) != 0) return nullptr;
    std::unique_ptr<KrRxClass> cls(new KrRxClass);
    cls->name_ = std::move(name);
    cls->parentName_ = std::move(parentName);
    cls->parent_ = Find(cls->parentName_);
    cls->dwgVersion_ = dwgVersion;
    cls->maintenanceVersion_ = maintenanceVersion;
    cls->proxyFlags_ = proxyFlags;
    cls->constructor_ = constructor;
    cls->dxfName_ = std::move(dxfName);
    cls->appName_ = std::move(appName);
    cls->appNameCallback_ = callback;
    cls->hostClass_ = hostClass;
    KrRxClass* const result = cls.get();
    classes_.emplace(result->name_, std::move(cls));
    return result;
  }

  Korv::ErrorStatus Remove(KrRxClass* cls) {
    if (cls == nullptr) return Korv::eNullObjectPointer;
    auto const found = classes_.find(cls->name_);
    if (found == classes_.end() || found->second.get() != cls) return Korv::eUnknownClass;
    if (cls->isHostClass()) return Korv::eHostClassNotDeletable;
    if (removalHook_ != nullptr) removalHook_(cls);
    // Children fall back to finding their parent by name.
    for (auto& entry : classes_) {
      if (entry.second->parent_ == cls) entry.second->parent_ = nullptr;
    }
    classes_.erase(found);
    return Korv::eOk;
  }

  void BuildHierarchy() {
    for (auto& entry : classes_) entry.second->parent_ = Find(entry.second->parentName_);
  }

  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    names.reserve(classes_.size());
    for (auto const& entry : classes_) names.push_back(entry.first);
    return names;
  }

  void SetRemovalHook(Korv::Rx::ClassRemovalHook hook) { removalHook_ = hook; }

 private:
  std::map<std::wstring, std::unique_ptr<KrRxClass>> classes_;
  Korv::Rx::ClassRemovalHook removalHook_ = nullptr;
};

namespace {

std::wstring Text(const wchar_t* text) { return text == nullptr ? std::wstring() : std::wstring(text); }

}  // namespace

KrRxClass::~KrRxClass() = default;

KrRxClass* KrRxClass::myParent() const {
  if (parent_ == nullptr && !parentName_.empty()) parent_ = KrRxClassRegistry::Instance().Find(parentName_);
  return parent_;
}

KrRxObject* KrRxClass::create() const { return constructor_ == nullptr ? nullptr : constructor_(); }

bool KrRxClass::isDerivedFrom(KrRxClass const* other) const {
  if (other == nullptr) return false;
  // Every cast asks this, so it allocates nothing, and a parent already
  // known is read here rather than through a call.
  auto const parent = [](KrRxClass const* cls) {
    return cls->parent_ != nullptr || cls->parentName_.empty() ? cls->parent_ : cls->myParent();
  };
  // The host's chains are a few classes long: walked plainly first.
  constexpr int kPlainSteps = 32;
  KrRxClass const* cls = this;
  for (int step = 0; step < kPlainSteps; ++step) {
    if (cls == nullptr) return false;
    if (cls == other) return true;
    cls = parent(cls);
  }
  // Longer than any real one: a chain that loops back on itself (made by
  // re-registration) still ends. A second pointer runs two steps for the
  // first one's one and meets it inside any loop; what of the loop was not
  // checked yet is checked once round it.
  KrRxClass const* fast = cls;
  for (; cls != nullptr; cls = parent(cls)) {
    if (cls == other) return true;
    for (int step = 0; step < 2 && fast != nullptr; ++step) fast = parent(fast);
    if (fast == cls) {
      for (KrRxClass const* round = parent(cls); round != cls; round = parent(round)) {
        if (round == other) return true;
      }
      return false;
    }
  }
  return false;
}

KrRxClass* newKrRxClass(const wchar_t* className, const wchar_t* parentClassName, int dwgVersion,
                        int maintenanceVersion, int proxyFlags, KrRxPseudoConstructor constructor,
                        const wchar_t* dxfName, const wchar_t* appName, KrRxAppNameCallback appNameCallback) {
  return KrRxClassRegistry::Instance().Add(Text(className), Text(parentClassName), dwgVersion, maintenanceVersion,
                                           proxyFlags, constructor, Text(dxfName), Text(appName), appNameCallback,
                                           false);
}

KrRxClass* krrxFindKrRxClass(const wchar_t* className) {
  if (className == nullptr) return nullptr;
  return KrRxClassRegistry::Instance().Find(className);
}

Korv::ErrorStatus deleteKrRxClass(KrRxClass* cls) { return KrRxClassRegistry::Instance().Remove(cls); }

void krrxBuildClassHierarchy() { KrRxClassRegistry::Instance().BuildHierarchy(); }

std::vector<std::wstring> krrxRegisteredClassNames() { return KrRxClassRegistry::Instance().Names(); }

namespace Korv::Rx {

KrRxClass* RegisterHostClass(const wchar_t* className, KrRxClass const* parent, int dwgVersion,
                             int maintenanceVersion, KrRxPseudoConstructor constructor, const wchar_t* dxfName) {
  auto& registry = KrRxClassRegistry::Instance();
  if (KrRxClass* const known = registry.Find(className)) return known;
  return registry.Add(className, parent == nullptr ? std::wstring() : std::wstring(parent->name()), dwgVersion,
                      maintenanceVersion, 0, constructor, Text(dxfName), L"", nullptr, true);
}

void SetClassRemovalHook(ClassRemovalHook hook) { KrRxClassRegistry::Instance().SetRemovalHook(hook); }

}  // namespace Korv::Rx
