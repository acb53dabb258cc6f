#pragma once

// The root of the host's class tree. Every host object answers its class
// object (isA()) and tests kinds against the run-time class tree, so that a
// module can ask "is this a block reference?" of an object it got from the
// host, including objects of classes registered at run time.

#include "host/export.h"
#include "host/rx/rx_class.h"

// Declares the class-descriptor members of a host class: the class object
// (desc()), a checked cast, the class name, and isA().
#define KORV_RX_DECLARE_MEMBERS(ClassName)                   \
 public:                                                     \
  static KrRxClass* desc();                                  \
  static ClassName* cast(KrRxObject const* object);          \
  static const wchar_t* className() { return L## #ClassName; } \
  KrRxClass* isA() const override

// Defines them for a host class deriving from ParentName. The class object is
// registered on first use and kept for the process.
#define KORV_RX_DEFINE_MEMBERS(ClassName, ParentName, DwgVersion, MaintenanceVersion, Constructor, DxfName) \
  KrRxClass* ClassName::desc() {                                                                          \
    static KrRxClass* const cls = Korv::Rx::RegisterHostClass(L## #ClassName, ParentName::desc(),          \
                                                              DwgVersion, MaintenanceVersion, Constructor,  \
                                                              DxfName);                                     \
    return cls;                                                                                             \
  }                                                                                                         \
  ClassName* ClassName::cast(KrRxObject const* object) {                                                  \
    return object != nullptr && object->isKindOf(desc())                                                  \
               ? const_cast<ClassName*>(static_cast<ClassName const*>(object))                            \
               : nullptr;                                                                                  \
  }                                                                                                         \
  KrRxClass* ClassName::isA() const { return desc(); }                                                     \
  namespace {                                                                                               \
  [[maybe_unused]] KrRxClass* const registered##ClassName = ClassName::desc();                             \
  }

namespace Korv::Rx {
// The pseudo-constructor of a default-constructible class.
template <typename T>
KrRxObject* Construct() {
  return new T;
}
}  // namespace Korv::Rx

class KORV_HOST_API KrRxObject {
 public:
  KrRxObject() = default;
  KrRxObject(KrRxObject const&) = default;
  KrRxObject& operator=(KrRxObject const&) = default;
  virtual ~KrRxObject();

  static KrRxClass* desc();
  static KrRxObject* cast(KrRxObject const* object) { return const_cast<KrRxObject*>(object); }
  static const wchar_t* className() { return L"KrRxObject"; }

  // The object's class. Classes registered by modules override it to answer
  // their own class object.
  virtual KrRxClass* isA() const;

  // True when the object's class is `cls` or derives from it.
  bool isKindOf(KrRxClass const* cls) const;
};
