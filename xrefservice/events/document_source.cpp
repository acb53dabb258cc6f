/*
 * Keeps one lazily made event source in a static pointer and ties a single host reactor to its
 * life. Instance() makes whichever of the two is absent, and the destructor takes the reactor off
 * the manager. Handlers hang on the source's own event lists, so they go when it does.
 */
#include "xrefservice/events/document_source.h"

#include "xrefservice/events/forwarding_reactors.h"
#include "host/app/document_manager.h"

namespace Events {

std::unique_ptr<Document> Document::m_pInstance;

Document::Document() = default;

Document::~Document() {
  // The body runs before the members are destroyed, so the manager lets go of the reactor while it
  // still exists.
  if (reactor_ == nullptr) return;
  if (KrApDocManager* const manager = krDocManagerPtr()) manager->removeReactor(reactor_.get());
}

Document& Document::Instance() {
  if (m_pInstance == nullptr) m_pInstance.reset(new Document());
  Document& source = *m_pInstance;
  if (source.reactor_ == nullptr) {
    source.reactor_ = std::make_unique<DocumentReactor>();
    if (KrApDocManager* const manager = krDocManagerPtr()) manager->addReactor(source.reactor_.get());
  }
  return source;
}

void Document::Destroy() {
  // The pointer is cleared before the source goes, so that nothing its
  // destruction sets off finds it half destroyed.
  std::unique_ptr<Document> const gone = std::move(m_pInstance);
}

void Document::__RemoveAllEventHandlers(void* receiver) {
  documentCreateStarted.RemoveReceiver(receiver);
  documentCreated.RemoveReceiver(receiver);
  documentToBeDestroyed.RemoveReceiver(receiver);
  documentBecameCurrent.RemoveReceiver(receiver);
  documentToBeActivated.RemoveReceiver(receiver);
  documentToBeDeactivated.RemoveReceiver(receiver);
  documentActivated.RemoveReceiver(receiver);
}

}  // namespace Events
