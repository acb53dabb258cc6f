#include "xrefservice/events/add_in_source.h"

namespace Events {

namespace {
// The holder of the one instance; destroyed when the library unloads.
std::unique_ptr<AddIn>& Holder() {
  static std::unique_ptr<AddIn> instance;
  return instance;
}
}  // namespace

AddIn::AddIn() : companion_(std::make_unique<Companion>()) {}
AddIn::~AddIn() = default;

AddIn& AddIn::Instance() {
  std::unique_ptr<AddIn>& holder = Holder();
  if (holder == nullptr) holder.reset(new AddIn());
  return *holder;
}

void AddIn::__RemoveAllEventHandlers(void* receiver) { SuppressNotifications.RemoveReceiver(receiver); }

}  // namespace Events
