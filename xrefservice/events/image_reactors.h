#pragma once

// The reactors that follow raster images, underlays, point clouds and
// model-review models for the change monitor: a database reactor per watched
// database (definitions and referencing entities appended and erased), an
// object reactor per watched definition (loaded, unloaded), and an editor
// reactor that owns the queue of instance changes raised when a command
// ends. The definition scan watches the definitions already in a database
// (and in the drawings it attaches) when the change monitor starts on it.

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

  void databaseToBeDestroyed(KrDbDatabase* database) override;
  void attachBegins(KrDbDatabase* target, const wchar_t* fileName, KrDbDatabase* attached) override;
  void attachItem(KrDbDatabase* host, int activity, const wchar_t* path) override;
  void commandEnded(const wchar_t* command) override;
  void commandCancelled(const wchar_t* command) override;
  void commandFailed(const wchar_t* command) override;
  void lispEnded() override;
  void lispCancelled() override;
  void modelessOperationEnded(const wchar_t* context) override;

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

  void objectAppended(KrDbDatabase const* database, KrDbObject const* object) override;
  void objectErased(KrDbDatabase const* database, KrDbObject const* object, bool erased) override;
  // Undo took a definition's append back, or redo brought it again: it is
  // let go or watched again; nothing is raised (the undo refreshes).
  void objectUnAppended(KrDbDatabase const* database, KrDbObject const* object) override;
  void objectReAppended(KrDbDatabase const* database, KrDbObject const* object) override;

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

  // The definition was loaded or unloaded (the object modified, its loaded
  // state read).
  virtual void DefinitionLoaded(KrDbDatabase* database, KrDbObjectId id);
  virtual void DefinitionUnloaded(KrDbDatabase* database, KrDbObjectId id);

  void openedForModify(KrDbObject const* object) override;
  void modified(KrDbObject const* object) override;

  bool isOpenedForModify() const noexcept { return openedForModify_; }

 protected:
  bool openedForModify_ = false;
  // Whether the definition was loaded when it was opened for modify.
  bool loadedWhenOpened_ = false;
  // The definition the host is telling of now (open for notify).
  KrDbObject const* notifying_ = nullptr;
};

// Whether the object is a definition of one of the five kinds.
KRX_API bool IsImageDefinition(KrDbObject const* object);

// Watches a definition (the object open): its object reactor is made and
// entered in the watched-definitions map. Nothing for a zombie or one
// already watched, or before the change monitor is initialized.
KRX_API void WatchDefinition(KrDbObject& definition);
// Takes the definition's reactor off and forgets it; nothing when it is
// not watched.
KRX_API void StopWatchingDefinition(KrDbObject& definition);

// The definition scan: watches (or stops watching) every definition of the
// five kinds and every data link of `database`; in watch mode first those
// of the drawings it attaches, depth first through its reference graph.
KRX_API void ScanDefinitions(KrDbDatabase* database, bool watch);

}  // namespace Events
