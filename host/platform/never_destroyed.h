#pragma once

// A static that the exit handlers never destroy. The host's own state (the
// object table, the open-object ledger, the class and system registries,
// ...) is made on first use and must outlive whatever the process destroys
// at exit: a program may keep its host session in a static of its own, and
// that session closes its documents while the exit handlers run, in
// whatever order the process made its statics. The object lives until the
// process is gone; what it holds stays reachable, so a leak checker does not
// count it.
//
//   Table& TheTable() {
//     static Korv::Platform::NeverDestroyed<Table> table;
//     return *table;
//   }

#include <new>
#include <utility>

namespace Korv::Platform {

template <typename T>
class NeverDestroyed {
 public:
  template <typename... Args>
  explicit NeverDestroyed(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(NeverDestroyed const&) = delete;
  NeverDestroyed& operator=(NeverDestroyed const&) = delete;
  // Trivial on purpose: the object is never destroyed.
  ~NeverDestroyed() = default;

  T& operator*() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() noexcept { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace Korv::Platform
