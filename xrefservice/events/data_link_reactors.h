#pragma once

// The reactors that follow data links for the change monitor: an object
// reactor on every watched data link, and a reactor on each watched
// database's data-link manager. Here are their state and attach operations;
// their notifications arrive with the data-link reactors' issue. The
// manager reactor attaches to a drawing's data-link manager
// (KrDbDataLinkManager::addReactor); the change monitor does not attach it
// yet.

#include "host/datalinks/data_link_manager_reactor.h"
#include "host/rx/error_status.h"
#include "host/db/object_reactor.h"
#include "xrefservice/export.h"

class KrDbObject;

namespace Events {

// An object reactor that attaches and detaches itself.
class KRX_API DbObjectReactor : public KrDbObjectReactor {
 public:
  DbObjectReactor() = default;

  // The object must be open; the host's status is passed on.
  virtual Korv::ErrorStatus Attach(KrDbObject& object);
  virtual Korv::ErrorStatus Detach(KrDbObject& object);
};

class KRX_API DataLinkObjectReactor : public DbObjectReactor {
 public:
  DataLinkObjectReactor() = default;

  // The watched link was opened for modification and not reported yet.
  bool isOpenedForModify() const noexcept { return openedForModify_; }
  // The link's file status could be read when it was first watched, or it
  // was reported since.
  bool isKnown() const noexcept { return known_; }

 protected:
  bool openedForModify_ = false;
  bool known_ = false;
};

// Holds no state; all three manager notifications will be handled alike.
class KRX_API DataLinkManagerReactor : public KrDbDataLinkManagerReactor {
 public:
  DataLinkManagerReactor() = default;
  ~DataLinkManagerReactor() override;
};

}  // namespace Events
