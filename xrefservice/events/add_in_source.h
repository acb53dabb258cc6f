#pragma once

// Events::AddIn: the add-in's own meeting point. Its one event is raised by
// clients only. A singleton made by Instance(); it lives until the library
// unloads. Main thread only.

#include <memory>

#include "xrefservice/events/event.h"
#include "xrefservice/export.h"

namespace Events {

class KRX_API AddIn {
 public:
  AddIn(AddIn const&) = delete;
  AddIn& operator=(AddIn const&) = delete;
  ~AddIn();

  static AddIn& Instance();

  void __RemoveAllEventHandlers(void* receiver);

  Event<bool> SuppressNotifications;

 private:
  // Carries no data; made and freed with the source.
  struct Companion {};

  AddIn();
  std::unique_ptr<Companion> companion_;
};

}  // namespace Events
