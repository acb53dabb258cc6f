/*
 * Manages the life of the single event source and its link to the host editor. The first use
 * creates the source, then its forwarding reactor, and registers that reactor with the host; the
 * destructor undoes the registration.
 */
#include "xrefservice/events/editor_source.h"

#include "xrefservice/events/forwarding_reactors.h"
#include "xrefservice/events/host_editor.h"
#include "host/app/editor.h"

namespace Events {

std::unique_ptr<Editor> Editor::m_pInstance;

Editor::Editor() = default;

Editor::~Editor() {
  // Runs before the members are freed, so the host never keeps a pointer to a deleted reactor.
  if (reactor_ == nullptr) return;
  if (KrEditor* const editor = Detail::HostEditor()) editor->removeReactor(reactor_.get());
}

Editor& Editor::Instance() {
  if (m_pInstance == nullptr) m_pInstance.reset(new Editor());
  Editor& source = *m_pInstance;
  if (source.reactor_ == nullptr) {
    source.reactor_ = std::make_unique<EditorReactor>();
    if (KrEditor* const editor = Detail::HostEditor()) editor->addReactor(source.reactor_.get());
  }
  return source;
}

// Moving the pointer out first makes Exists() false while the source is being destroyed.
void Editor::Destroy() { std::unique_ptr<Editor> const gone = std::move(m_pInstance); }

// Handlers are kept per event, so an event added to the class needs its own line here.
void Editor::__RemoveAllEventHandlers(void* receiver) {
  modelessOperationEnded.RemoveReceiver(receiver);
  commandWillStart.RemoveReceiver(receiver);
  commandEnded.RemoveReceiver(receiver);
  commandCancelled.RemoveReceiver(receiver);
  commandFailed.RemoveReceiver(receiver);
  lispWillStart.RemoveReceiver(receiver);
  lispEnded.RemoveReceiver(receiver);
  lispCancelled.RemoveReceiver(receiver);
  beginDwgOpen.RemoveReceiver(receiver);
  endDwgOpen.RemoveReceiver(receiver);
  databaseConstructed.RemoveReceiver(receiver);
  databaseToBeDestroyed.RemoveReceiver(receiver);
  sysVarChanged.RemoveReceiver(receiver);
  sysVarWillChange.RemoveReceiver(receiver);
  pickfirstModified.RemoveReceiver(receiver);
  beginDocClose.RemoveReceiver(receiver);
  dwgViewResized.RemoveReceiver(receiver);
}

}  // namespace Events
