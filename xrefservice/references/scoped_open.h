#pragma once

// A host object opened for the length of a scope: the constructor opens it
// by id (or adopts one the caller opened), the destructor closes it, on
// every path out of the scope, exceptions included. The handlers of
// attached drawings use it for every record, table and reference they
// open, so that nothing they open outlives the call. Not copyable;
// movable, the moved-from opener holding nothing.

#include <utility>

#include "host/db/object.h"
#include "host/db/object_id.h"
#include "host/db/open_mode.h"
#include "host/rx/error_status.h"

namespace ZdxUtil::Detail {

template <typename T>
class ScopedOpen {
 public:
  ScopedOpen() = default;
  // Opens `id` as a T (class-tested); status() says how that went.
  ScopedOpen(KrDbObjectId id, KrDb::OpenMode mode, bool openErased = false)
      : status_(krdbOpenObject(object_, id, mode, openErased)) {}
  // Takes an object the caller opened (a table from getBlockTable, say;
  // open it in a statement of its own, as argument order is unspecified):
  // `status` is the open's outcome and `object` is closed only when it is
  // eOk.
  static ScopedOpen Adopt(Korv::ErrorStatus status, T* object) {
    ScopedOpen opened;
    opened.status_ = status;
    opened.object_ = status == Korv::eOk ? object : nullptr;
    return opened;
  }
  ScopedOpen(ScopedOpen const&) = delete;
  ScopedOpen& operator=(ScopedOpen const&) = delete;
  ScopedOpen(ScopedOpen&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), status_(other.status_) {}
  ScopedOpen& operator=(ScopedOpen&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
      status_ = other.status_;
    }
    return *this;
  }
  ~ScopedOpen() { reset(); }

  // Closes the object now (nothing when none is held).
  void reset() noexcept {
    if (object_ != nullptr) std::exchange(object_, nullptr)->close();
  }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  Korv::ErrorStatus status() const noexcept { return status_; }

 private:
  T* object_ = nullptr;
  Korv::ErrorStatus status_ = Korv::eNullObjectId;
};

}  // namespace ZdxUtil::Detail
