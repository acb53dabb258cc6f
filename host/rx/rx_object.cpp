/*
 * Supplies the root of the class tree, whose class object is registered once, and the kind test
 * that the checked casts rest on.
 */
#include "host/rx/rx_object.h"

KrRxObject::~KrRxObject() = default;

KrRxClass* KrRxObject::desc() {
  static KrRxClass* const cls = Korv::Rx::RegisterHostClass(L"KrRxObject", nullptr, 0, 0, nullptr, L"");
  return cls;
}

KrRxClass* KrRxObject::isA() const { return desc(); }

bool KrRxObject::isKindOf(KrRxClass const* cls) const {
  KrRxClass const* const mine = isA();
  // Most casts ask an object for its own class.
  if (mine == cls) return mine != nullptr;
  // A null class of its own answers false, even against a null `cls`.
  return mine != nullptr && mine->isDerivedFrom(cls);
}

namespace {
// Registers the root during static initialisation, so it can be found by name without a prior
// desc() call.
[[maybe_unused]] KrRxClass* const registeredRoot = KrRxObject::desc();
}
