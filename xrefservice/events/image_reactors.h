#pragma once

// The reactors that follow raster images, underlays, point clouds and
// model-review models for the change monitor: a database reactor per watched
// database (definitions and referencing entities appended and erased), an
// object reactor per watched definition (loaded, unloaded), and an editor
// reactor that owns the queue of instance changes raised when a command
// ends. Here are their state and their attach operations; what they do with
// the host's notifications arrives with the image reactors themselves.

#include <array>
#include <vector>

#include "xrefservice/events/pending_notification.h"
#include "host/app/editor_reactor.h"
#include "host/db/database_reactor.h"
#include "host/db/object_id.h"
#include "host/db/object_reactor.h"
#include "xrefservice/export.h"

class KrDbDatabase;
class KrDbObject;

namespace Events {

// The editor reactor of the image reactors; a member of the change
// monitor's editor event reactor, attached to the host editor with it.
class KRX_API ImageEditorReactor : public KrEditorReactor {
 public:
  ImageEditorReactor() = default;

  // Instance changes waiting for the end of the command.
  std::vector<PendingNotification>& Queue() noexcept { return queue_; }
  std::vector<PendingNotification> const& Queue() const noexcept { return queue_; }
  // Raises every queued notification in order, one record per event, and
  // leaves the queue empty; notifications queued by the handlers meanwhile
  // wait for the next raise. Dropping empties it without raising.
  void RaiseQueue();
  void DropQueue() noexcept { queue_.clear(); }

  // The database being attached, between the attach's start and its item
  // steps; null otherwise.
  KrDbDatabase* attachingDatabase() const noexcept { return attaching_; }
  void setAttachingDatabase(KrDbDatabase* database) noexcept { attaching_ = database; }

 private:
  std::vector<PendingNotification> queue_;
  KrDbDatabase* attaching_ = nullptr;
};

// The database reactor of the image reactors, one per watched database.
class KRX_API ImageDependencyReactor : public KrDbDatabaseReactor {
 public:
  // The kinds of definition, in the order of the pending-instance flags.
  enum Kind { kRasterImage, kUnderlay, kPointCloud, kPointCloudEx, kModel, kKindCount };

  explicit ImageDependencyReactor(ImageEditorReactor* imageEditor) : imageEditor_(imageEditor) {}

  // Whether it is attached to its database now (kept by the change monitor).
  bool attached() const noexcept { return attached_; }
  void setAttached(bool attached) noexcept { attached_ = attached; }

  // An entity of the kind was appended before its definition had an id:
  // the next definition of the kind appended is reported with an instance.
  bool pendingInstance(Kind kind) const { return pendingInstance_.at(kind); }
  void setPendingInstance(Kind kind, bool pending) { pendingInstance_.at(kind) = pending; }

  ImageEditorReactor* imageEditor() const noexcept { return imageEditor_; }
  // Underlay definitions appended before they were in their dictionary;
  // never reported.
  std::vector<KrDbObjectId>& pendingUnderlayDefinitions() noexcept { return pendingUnderlays_; }

 private:
  bool attached_ = false;
  std::array<bool, kKindCount> pendingInstance_{};
  ImageEditorReactor* imageEditor_;
  std::vector<KrDbObjectId> pendingUnderlays_;
};

// The object reactor on one watched definition.
class KRX_API ImageObjectReactor : public KrDbObjectReactor {
 public:
  ImageObjectReactor() = default;

  // Adds itself as the object's (transient) reactor, and takes itself off.
  // The object must be open; the host's status is passed on.
  virtual Korv::ErrorStatus Attach(KrDbObject& object);
  virtual Korv::ErrorStatus Detach(KrDbObject& object);

  bool isOpenedForModify() const noexcept { return openedForModify_; }

 protected:
  bool openedForModify_ = false;
};

}  // namespace Events
