#pragma once

// The object a database reactor is told of, readable: undo tells of an
// object whose state it puts back without opening it, so such an object
// is opened for read for the scope (closed on every path). Null when it
// cannot be read.

#include "host/db/object.h"

namespace Events {

class ReadableObject {
 public:
  explicit ReadableObject(KrDbObject const* object) {
    if (object == nullptr) return;
    if (object->isOpen()) {
      object_ = const_cast<KrDbObject*>(object);
      return;
    }
    if (krdbOpenObject(object_, object->objectId(), KrDb::kForRead, true) == Korv::eOk) {
      opened_ = true;
    } else {
      object_ = nullptr;
    }
  }
  ReadableObject(ReadableObject const&) = delete;
  ReadableObject& operator=(ReadableObject const&) = delete;
  ~ReadableObject() {
    if (opened_) object_->close();
  }

  KrDbObject* get() const noexcept { return object_; }

 private:
  KrDbObject* object_ = nullptr;
  bool opened_ = false;
};

}  // namespace Events
