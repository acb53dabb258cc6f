/*
 * Keeps bitmaps and palettes in one process-wide table where an object's own heap address serves
 * as its handle. The create calls move a value in; lookups and DeleteObject search the same map,
 * so a pointer is compared as a key before anything is read through it. One mutex covers each
 * table operation, but a pointer returned by a lookup is used after the lock is gone and holds
 * only until that handle is deleted.
 */
#include "host/platform/gdi.h"
#include "host/platform/never_destroyed.h"

#include <map>
#include <memory>
#include <mutex>
#include <variant>

namespace Korv::Platform {

namespace {

// Each object lives in the table under the address that is its handle.
class GdiTable {
 public:
  template <typename Handle, typename Value>
  Handle Add(Value value) {
    auto object = std::make_unique<std::variant<Bitmap, Palette>>(std::move(value));
    void* const handle = object.get();
    const std::lock_guard lock(mutex_);
    objects_.emplace(handle, std::move(object));
    return static_cast<Handle>(handle);
  }

  template <typename Value>
  const Value* Find(void* handle) const noexcept {
    const std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    // get_if gives null for an object of the other kind, so a bitmap's handle asked for as a
    // palette counts as not found.
    return found == objects_.end() ? nullptr : std::get_if<Value>(found->second.get());
  }

  bool Remove(void* handle) {
    // Declared before the lock so that it dies after it: the pixels are freed once the mutex is
    // released.
    std::unique_ptr<std::variant<Bitmap, Palette>> object;
    const std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    if (found == objects_.end()) {
      return false;
    }
    object = std::move(found->second);
    objects_.erase(found);
    return true;
  }

  std::size_t Count() const noexcept {
    const std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<void*, std::unique_ptr<std::variant<Bitmap, Palette>>> objects_;
};

// Never destroyed: images closed by a late teardown still free theirs.
GdiTable& Objects() {
  static Korv::Platform::NeverDestroyed<GdiTable> table;
  return *table;
}

}  // namespace

HBITMAP CreateBitmapObject(Bitmap bitmap) { return Objects().Add<HBITMAP>(std::move(bitmap)); }
HPALETTE CreatePaletteObject(Palette palette) { return Objects().Add<HPALETTE>(std::move(palette)); }
const Bitmap* BitmapOf(HBITMAP bitmap) noexcept { return Objects().Find<Bitmap>(bitmap); }
const Palette* PaletteOf(HPALETTE palette) noexcept { return Objects().Find<Palette>(palette); }
std::size_t LiveGdiObjectCount() noexcept { return Objects().Count(); }

}  // namespace Korv::Platform

BOOL DeleteObject(void* object) { return Korv::Platform::Objects().Remove(object) ? TRUE : FALSE; }
