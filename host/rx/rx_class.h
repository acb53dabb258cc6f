#pragma once

// The host's run-time classes: one class object per host class, and per
// class a module registers while it runs. A class object names the class,
// its parent, the versions and proxy flags it was registered with, the
// names it carries in exchange files, and the pseudo-constructor through
// which the host creates objects of it (undo and drawing files need that for
// classes the host does not know at build time).
//
// Class objects live in a process-wide registry, keyed by class name (case
// matters). They are owned by the registry: a class object stays valid until
// deleteKrRxClass() or the end of the process. Main thread only.

#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"

class KrRxObject;
class KrRxClass;

// Creates a default-constructed object of the class, or answers null when it
// cannot. The object belongs to the caller.
using KrRxPseudoConstructor = KrRxObject* (*)();

// Asked for the application name under which an object of the class is
// written by a program that does not know the class. The headless host
// keeps it with the class; it has no such program and never calls it.
using KrRxAppNameCallback = void (*)(KrRxClass const* cls, std::wstring& appName, int saveVersion);

// Not copyable; made only by newKrRxClass() or by the host for its own
// classes.
class KORV_HOST_API KrRxClass {
 public:
  KrRxClass(KrRxClass const&) = delete;
  KrRxClass& operator=(KrRxClass const&) = delete;
  ~KrRxClass();

  const wchar_t* name() const noexcept { return name_.c_str(); }
  // The parent's class object; null for the root class, and for a class
  // whose parent is not registered (yet: a parent registered later is found
  // by the next call).
  KrRxClass* myParent() const;
  const wchar_t* parentName() const noexcept { return parentName_.c_str(); }

  int dwgVersion() const noexcept { return dwgVersion_; }
  int maintenanceVersion() const noexcept { return maintenanceVersion_; }
  int proxyFlags() const noexcept { return proxyFlags_; }
  const wchar_t* dxfName() const noexcept { return dxfName_.c_str(); }
  const wchar_t* appName() const noexcept { return appName_.c_str(); }
  KrRxPseudoConstructor constructor() const noexcept { return constructor_; }
  KrRxAppNameCallback appNameCallback() const noexcept { return appNameCallback_; }

  // A new object of the class through its pseudo-constructor; null when the
  // class has none or it fails. The object belongs to the caller.
  KrRxObject* create() const;

  // True when this class is `other` or one of its descendants. A null
  // `other` answers false. The walk up the parents stops at a class already
  // seen, so a parent chain broken into a cycle by re-registration ends.
  bool isDerivedFrom(KrRxClass const* other) const;

  // True for the host's own classes, which are never deleted.
  bool isHostClass() const noexcept { return hostClass_; }

 private:
  friend class KrRxClassRegistry;
  KrRxClass() = default;

  std::wstring name_;
  std::wstring parentName_;
  mutable KrRxClass* parent_ = nullptr;
  int dwgVersion_ = 0;
  int maintenanceVersion_ = 0;
  int proxyFlags_ = 0;
  KrRxPseudoConstructor constructor_ = nullptr;
  std::wstring dxfName_;
  std::wstring appName_;
  KrRxAppNameCallback appNameCallback_ = nullptr;
  bool hostClass_ = false;
};

// Registers a class. Answers the new class object, or null when the name is
// null or empty, or a class of that name is registered already (the
// registered one stays as it was). The parent is found by name; one that is
// not registered yet is looked up again when asked for (myParent(),
// krrxBuildClassHierarchy()). Null texts count as empty.
KORV_HOST_API KrRxClass* newKrRxClass(const wchar_t* className, const wchar_t* parentClassName, int dwgVersion = 0,
                                      int maintenanceVersion = 0, int proxyFlags = 0,
                                      KrRxPseudoConstructor constructor = nullptr, const wchar_t* dxfName = nullptr,
                                      const wchar_t* appName = nullptr, KrRxAppNameCallback appNameCallback = nullptr);

// The class registered under the name (exact match), or null.
KORV_HOST_API KrRxClass* krrxFindKrRxClass(const wchar_t* className);

// Removes a class a module registered and frees its class object. Objects
// of the class (or of a class derived from it) that live in a drawing
// database become zombies (KrDbZombieObject): they keep their id and what
// they filed, and are written back to drawing files as they were, since the
// code that knew them is about to go. Classes derived from it keep their
// parent's name and find a parent registered again under it.
// Answers eNullObjectPointer for null, eHostClassNotDeletable for a host
// class, eUnknownClass for a class object the registry does not hold.
KORV_HOST_API Korv::ErrorStatus deleteKrRxClass(KrRxClass* cls);

// Links every class to its parent by name, as the host does after modules
// registered classes in any order. Classes whose parent is still missing
// stay without one.
KORV_HOST_API void krrxBuildClassHierarchy();

// The names of the registered classes, in name order.
KORV_HOST_API std::vector<std::wstring> krrxRegisteredClassNames();

namespace Korv::Rx {

// The host registers its own classes through this: the registered class of
// that name, or a new host class. Not exported: modules use newKrRxClass().
KrRxClass* RegisterHostClass(const wchar_t* className, KrRxClass const* parent, int dwgVersion,
                             int maintenanceVersion, KrRxPseudoConstructor constructor, const wchar_t* dxfName);

// Called with each class object about to be deleted, before it is; the
// drawing database uses it to turn objects of the class into zombies.
using ClassRemovalHook = void (*)(KrRxClass const* cls);
void SetClassRemovalHook(ClassRemovalHook hook);

}  // namespace Korv::Rx
