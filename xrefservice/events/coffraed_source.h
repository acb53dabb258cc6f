#pragma once

// Events::Coffraed: the meeting point through which the Coffra add-in and
// its sibling modules tell each other about the repository session. Every
// event is raised by clients; the system raises only the two farsend events,
// through the raise_ members. A singleton made by Instance(); it lives until
// the library unloads (the module's unload leaves it, with its handlers).
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "xrefservice/events/event.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

namespace Events {

class KRX_API Coffraed {
 public:
  Coffraed(Coffraed const&) = delete;
  Coffraed& operator=(Coffraed const&) = delete;
  ~Coffraed();

  static Coffraed& Instance();

  void raise_eFarsendStarted();
  void raise_eFarsendCompleted();

  void __RemoveAllEventHandlers(void* receiver);

  // Three texts whose meaning belongs to the raising client.
  Event<std::wstring const&, std::wstring const&, std::wstring const&> LoggedIn;
  Event<> LoggedOut;
  Event<std::vector<Attachment::FileData> const&> RefreshESW;
  Event<std::vector<Attachment::FileData> const&> RefreshESWItems;
  Event<Attachment::FileData const&> RefreshESWItem;
  Event<bool> IconSizeChanged;
  Event<> eFarsendStarted;
  Event<> eFarsendCompleted;

 private:
  Coffraed();
  static std::unique_ptr<Coffraed> m_pInstance;
};

}  // namespace Events
