#pragma once

// Told about the links of a drawing's data-link manager
// (KrDbDataLinkManager::addReactor). It belongs to whoever added it; remove
// it before destroying it. Every notification does nothing unless
// overridden, and passes the id of the link concerned; the link is closed
// while the reactor is told, so that the reactor may open it for read.

#include "host/db/object_id.h"
#include "host/export.h"
#include "host/rx/rx_object.h"

class KrDbDataLinkManager;

class KORV_HOST_API KrDbDataLinkManagerReactor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrDbDataLinkManagerReactor);

 public:
  KrDbDataLinkManagerReactor() = default;
  KrDbDataLinkManagerReactor(KrDbDataLinkManagerReactor const&) = delete;
  KrDbDataLinkManagerReactor& operator=(KrDbDataLinkManagerReactor const&) = delete;
  ~KrDbDataLinkManagerReactor() override;

  // The manager holds a link it did not hold: added, or brought back by
  // undo or redo.
  virtual void dataLinkAdded(KrDbDataLinkManager* manager, KrDbObjectId dataLinkId);
  // The manager no longer holds a link: removed, erased, or taken back by
  // undo or redo.
  virtual void dataLinkErased(KrDbDataLinkManager* manager, KrDbObjectId dataLinkId);
  // A link of the manager changed and was closed (by a change, or by undo
  // or redo of one).
  virtual void dataLinkModified(KrDbDataLinkManager* manager, KrDbObjectId dataLinkId);
};
