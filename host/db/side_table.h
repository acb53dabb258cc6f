#pragma once

// What a few objects of a kind keep beside them (the look-up index of a
// large table or dictionary), held here by object so that the many objects
// that never need it carry no pointer for it. The owner drops its entry
// when it changes or goes. Host-internal. Main thread only.

#include <memory>
#include <unordered_map>

#include "host/platform/never_destroyed.h"

namespace Korv::Db {

template <typename Owner, typename Value>
class SideTable {
 public:
  // Null when the owner has none.
  Value* Find(Owner const* owner) const noexcept {
    if (values_.empty()) return nullptr;
    auto const found = values_.find(owner);
    return found == values_.end() ? nullptr : found->second.get();
  }
  // The owner's, which it had or now gets.
  Value& Put(Owner const* owner, std::unique_ptr<Value> value) {
    std::unique_ptr<Value>& held = values_[owner];
    held = std::move(value);
    return *held;
  }
  void Drop(Owner const* owner) noexcept {
    if (!values_.empty()) values_.erase(owner);
  }

 private:
  std::unordered_map<Owner const*, std::unique_ptr<Value>> values_;
};

// The one table of its kind. Never destroyed: owners destroyed by the exit
// handlers still drop theirs.
template <typename Owner, typename Value>
SideTable<Owner, Value>& SideTableOf() {
  static Korv::Platform::NeverDestroyed<SideTable<Owner, Value>> table;
  return *table;
}

}  // namespace Korv::Db
