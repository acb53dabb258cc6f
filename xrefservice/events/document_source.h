#pragma once

// Events::Document: the host document manager's notifications, passed on to
// clients as events (each with the document concerned). A singleton: the
// first Instance() makes it and attaches its forwarding reactor
// (Events::DocumentReactor) to the host document manager; Destroy()
// detaches the reactor and frees the source with its handlers. Main thread
// only.

#include <memory>

#include "xrefservice/events/event.h"
#include "xrefservice/export.h"

class KrApDocument;

namespace Events {

class DocumentReactor;

class KRX_API Document {
 public:
  Document(Document const&) = delete;
  Document& operator=(Document const&) = delete;
  ~Document();

  // The source, made on first use (with empty lists) and attached to the
  // running host's document manager.
  static Document& Instance();
  // Detaches and frees the source; a later Instance() makes a fresh one.
  // Nothing happens when there is none.
  static void Destroy();
  // Whether the source exists now (Instance() would not make it).
  static bool Exists() noexcept { return m_pInstance != nullptr; }

  // Unhooks every handler of `receiver` from every event, in declaration
  // order; the others keep their order.
  void __RemoveAllEventHandlers(void* receiver);

  Event<KrApDocument&> documentCreateStarted;
  Event<KrApDocument&> documentCreated;
  Event<KrApDocument&> documentToBeDestroyed;
  Event<KrApDocument&> documentBecameCurrent;
  Event<KrApDocument&> documentToBeActivated;
  Event<KrApDocument&> documentToBeDeactivated;
  Event<KrApDocument&> documentActivated;

 private:
  Document();

  std::unique_ptr<DocumentReactor> reactor_;
  static std::unique_ptr<Document> m_pInstance;
};

}  // namespace Events
