#pragma once

// Events::Editor: the host editor's notifications, passed on to clients as
// events. A singleton: the first Instance() makes it and attaches its
// forwarding reactor (Events::EditorReactor) to the host editor ("KrEditor"
// in the system registry); Destroy() detaches the reactor and frees the
// source with its handlers. Main thread only.
//
// Text arguments are valid only during the call.

#include <cstdint>
#include <memory>
#include <string>

#include "xrefservice/events/event.h"
#include "xrefservice/export.h"

class KrDbDatabase;

namespace Events {

class EditorReactor;

class KRX_API Editor {
 public:
  Editor(Editor const&) = delete;
  Editor& operator=(Editor const&) = delete;
  ~Editor();

  static Editor& Instance();
  static void Destroy();
  static bool Exists() noexcept { return m_pInstance != nullptr; }

  void __RemoveAllEventHandlers(void* receiver);

  Event<const wchar_t*> modelessOperationEnded;  // the context text
  Event<const wchar_t*> commandWillStart;        // the command name
  Event<const wchar_t*> commandEnded;
  Event<const wchar_t*> commandCancelled;
  Event<const wchar_t*> commandFailed;
  Event<const wchar_t*> lispWillStart;  // the expression
  Event<> lispEnded;
  Event<> lispCancelled;
  // The file name without surrounding double quotes.
  Event<const wchar_t*> beginDwgOpen;
  Event<const wchar_t*, KrDbDatabase*> endDwgOpen;
  Event<KrDbDatabase*> databaseConstructed;
  Event<KrDbDatabase*> databaseToBeDestroyed;
  // The variable's name and the success flag as the host reports it.
  Event<std::wstring const&, bool> sysVarChanged;
  Event<std::wstring const&> sysVarWillChange;
  // Not raised while the host shows a live preview.
  Event<> pickfirstModified;
  Event<KrDbDatabase*> beginDocClose;
  // The host's value for the drawing view.
  Event<std::int64_t> dwgViewResized;

 private:
  Editor();

  std::unique_ptr<EditorReactor> reactor_;
  static std::unique_ptr<Editor> m_pInstance;
};

}  // namespace Events
