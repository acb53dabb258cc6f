#pragma once

// The reactors that follow data links for the change monitor: an object
// reactor on every watched data link (edits of the link), and a reactor on
// each watched database's data-link manager (links added, modified and
// erased, an update or a repath among them). Creation and erasure of links
// are reported by the dependency reactor (events/database_reactors.h).

#include "host/datalinks/data_link_manager_reactor.h"
#include "host/db/object_reactor.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDataLink;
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

  // Reads the link's file status (known when it can be read, or when undo
  // brings the link back), then adds itself to the link.
  Korv::ErrorStatus Attach(KrDbObject& object) override;

  void cancelled(KrDbObject const* object) override;
  void openedForModify(KrDbObject const* object) override;
  void modified(KrDbObject const* object) override;

  // The watched link was opened for modification and not reported yet.
  bool isOpenedForModify() const noexcept { return openedForModify_; }
  // The link's file status could be read when it was first watched, or it
  // was reported since.
  bool isKnown() const noexcept { return known_; }

 protected:
  bool openedForModify_ = false;
  bool known_ = false;
};

// Holds no state; all three manager notifications are handled alike: the
// link's record is raised as updated.
class KRX_API DataLinkManagerReactor : public KrDbDataLinkManagerReactor {
 public:
  DataLinkManagerReactor() = default;
  ~DataLinkManagerReactor() override;

  void dataLinkAdded(KrDbDataLinkManager* manager, KrDbObjectId dataLinkId) override;
  void dataLinkErased(KrDbDataLinkManager* manager, KrDbObjectId dataLinkId) override;
  void dataLinkModified(KrDbDataLinkManager* manager, KrDbObjectId dataLinkId) override;

 private:
  void Report(KrDbObjectId dataLinkId);
};

// The data-link record: id and file type (DataExtractionLink for the
// data-extraction adapter, else DataLink).
KRX_API Attachment::FileData DataLinkRecord(KrDbDataLink const& link);

// Watches a data link (open): nothing when it is watched already (as a
// definition or a link) or before the change monitor is initialized.
KRX_API void WatchDataLink(KrDbObject& link);
// Takes its reactor off and forgets it; nothing when it is not watched.
KRX_API void StopWatchingDataLink(KrDbObject& link);

}  // namespace Events
