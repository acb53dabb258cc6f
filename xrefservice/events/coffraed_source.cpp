/*
 * Makes the shared event object on first request and passes the farsend raises and receiver
 * removal on to its events.
 */
#include "xrefservice/events/coffraed_source.h"

namespace Events {

std::unique_ptr<Coffraed> Coffraed::m_pInstance;

Coffraed::Coffraed() = default;
Coffraed::~Coffraed() = default;

Coffraed& Coffraed::Instance() {
  if (m_pInstance == nullptr) m_pInstance.reset(new Coffraed());
  return *m_pInstance;
}

void Coffraed::raise_eFarsendStarted() { eFarsendStarted.Raise(); }
void Coffraed::raise_eFarsendCompleted() { eFarsendCompleted.Raise(); }

// Each event is listed by hand, so one added to the class needs its line here, or receivers stay
// hooked to it.
void Coffraed::__RemoveAllEventHandlers(void* receiver) {
  LoggedIn.RemoveReceiver(receiver);
  LoggedOut.RemoveReceiver(receiver);
  RefreshESW.RemoveReceiver(receiver);
  RefreshESWItems.RemoveReceiver(receiver);
  RefreshESWItem.RemoveReceiver(receiver);
  IconSizeChanged.RemoveReceiver(receiver);
  eFarsendStarted.RemoveReceiver(receiver);
  eFarsendCompleted.RemoveReceiver(receiver);
}

}  // namespace Events
