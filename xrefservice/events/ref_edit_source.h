#pragma once

// Events::RefEdit: reference editing of attached drawings. A singleton: the
// first Instance() makes it and attaches its reactor pair
// (Events::RefEditReactors: a long-transaction reactor on the host's
// long-transaction manager and an editor reactor on the host editor);
// Destroy() detaches the editor reactor, then the long-transaction one, and
// frees the source with its handlers. Main thread only.
//
// Each reference edit gives one BeginXrefEdit and one AbortXrefEdit per
// document, whichever path reports it first (the long transaction, the
// change monitor's command check, or a client through BeginRefEdit and
// EndRefEdit): all of them go through the document's reference-edit flag.

#include <memory>

#include "xrefservice/events/event.h"
#include "host/db/object_id.h"
#include "xrefservice/export.h"

class KrApDocument;

namespace Service {
class IEnabler;
}

namespace Events {

class RefEditReactors;

class KRX_API RefEdit {
 public:
  RefEdit(RefEdit const&) = delete;
  RefEdit& operator=(RefEdit const&) = delete;
  ~RefEdit();

  static RefEdit& Instance();
  static void Destroy();
  static bool Exists() noexcept { return m_pInstance != nullptr; }

  // The client's enabler (kept, not owned; null for none). Until one is set
  // preXrefLockFile is never raised.
  void Initialize(const Service::IEnabler* enabler);

  // A reference edit begins in `document`: raises BeginXrefEdit and sets
  // the document's reference-edit flag, unless the flag is set already.
  // Nothing for null.
  void BeginRefEdit(const KrApDocument* document);
  // A reference edit ends in `document` (saved back or discarded): raises
  // AbortXrefEdit and clears the flag, if it is set. Nothing for null.
  void EndRefEdit(const KrApDocument* document);

  // Called by a handler of preXrefLockFile: asks the host not to lock the
  // file. Outside such a handler it has no effect.
  void vetoXrefLockFile();

  void __RemoveAllEventHandlers(void* receiver);

  // The reactor pair, for the host binding of its notifications.
  RefEditReactors& Reactors() noexcept { return *reactors_; }

  Event<> BeginXrefEdit;
  // Never raised by the system; clients may raise it.
  Event<> EndXrefEdit;
  Event<> AbortXrefEdit;
  // The host is about to lock the file of the attached drawing that holds
  // the object, and the enabler accepts its database.
  Event<KrDbObjectId> preXrefLockFile;

 private:
  friend class RefEditReactors;
  RefEdit();

  std::unique_ptr<RefEditReactors> reactors_;
  static std::unique_ptr<RefEdit> m_pInstance;
};

}  // namespace Events
