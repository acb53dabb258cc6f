#pragma once

// The change monitor's main editor reactor: it holds the state of the
// monitoring — the lists in which a running command's reference changes
// are collected, the enabler, the reactor records of the watched databases
// and the object reactors of the watched definitions and data links — and
// turns the host's command and reference-subcommand notifications into
// change-monitor events. Made by ChangeMonitor::Initialize, freed by
// ChangeMonitor::Destroy. A reference subcommand fills the lists from its
// start to its end (activity kXrefEnded), when the events are raised and
// the lists emptied; kXrefAborted empties them without raising. Changes the
// database reactors see during a command are judged when it ends, once the
// number of instances of each reference is final.
//
// The watched definitions and data links are keyed by object id rather
// than by object address: the monitor must be able to tell, when it lets
// go of them, whether the object is still there.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/events/dwg_reactors.h"
#include "xrefservice/events/image_reactors.h"
#include "xrefservice/events/pending_notification.h"
#include "host/app/editor_reactor.h"
#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;

namespace Service {
class IEnabler;
}

namespace Events {

class KRX_API EditorEventReactor : public KrEditorReactor {
 public:
  using RecordPair = std::pair<Attachment::FileData, Attachment::FileData>;

  EditorEventReactor();
  EditorEventReactor(EditorEventReactor const&) = delete;
  EditorEventReactor& operator=(EditorEventReactor const&) = delete;
  ~EditorEventReactor() override;

  // The old record of a save or a repath, until the operation ends.
  Attachment::FileData rememberedRecord;
  // Block table records named when an attach or overlay starts, and those
  // of the detach items.
  std::vector<KrDbObjectId> attachIds;
  std::vector<KrDbObjectId> detachIds;
  // The full path the drawing being attached was read from.
  std::wstring attachPath;
  // Attached to the host editor together with this reactor.
  ImageEditorReactor imageEditor;
  // The watched databases' reactors; at most one record per database.
  std::map<const KrDbDatabase*, boost::shared_ptr<DwgReactors>> databases;
  // Not owned; null: every database is reported on.
  Service::IEnabler* enabler = nullptr;
  std::map<KrDbObjectId, boost::shared_ptr<ImageObjectReactor>> watchedDefinitions;
  std::map<KrDbObjectId, boost::shared_ptr<DataLinkObjectReactor>> watchedDataLinks;
  // The lists a reference subcommand fills (emptied by
  // ChangeMonitor::ClearDependencyPairs).
  std::vector<Attachment::FileData> added;
  std::vector<Attachment::FileData> removed;
  std::vector<RecordPair> repathed;
  std::vector<Attachment::FileData> unloaded;
  std::vector<Attachment::FileData> reloaded;
  // References whose instances a paste command appended.
  std::vector<Attachment::FileData> pasted;
  // Erasures and un-erasures seen during the running command.
  std::vector<PendingChange> pendingChanges;
  // 1 while a paste command runs.
  std::int32_t pasteFlag = 0;
  // From bind activity 5 until the bind ends.
  bool bindFlag = false;

  // Whether a reference subcommand is collecting (any of the five lists
  // holds something).
  bool Collecting() const noexcept;

  // The host's notifications.
  void beginSave(KrDbDatabase* database, const wchar_t* fileName) override;
  void saveComplete(KrDbDatabase* database, const wchar_t* fileName) override;
  void abortSave(KrDbDatabase* database) override;
  void attachBegins(KrDbDatabase* target, const wchar_t* fileName, KrDbDatabase* attached) override;
  void attachOver(KrDbDatabase* target) override;
  void attachTerminator(KrDbObjectId block) override;
  void bindItem(KrDbDatabase* host, int activity, KrDbObjectId block) override;
  void attachItem(KrDbDatabase* host, int activity, const wchar_t* path) override;
  void overlayItem(KrDbDatabase* host, int activity, const wchar_t* path) override;
  void detachItem(KrDbDatabase* host, int activity, KrDbObjectId block) override;
  void pathItem(int activity, KrDbObjectId block, const wchar_t* newPath) override;
  void reloadItem(KrDbDatabase* host, int activity, KrDbObjectId block) override;
  void unloadItem(KrDbDatabase* host, int activity, KrDbObjectId block) override;
  void commandWillStart(const wchar_t* commandName) override;
  void commandEnded(const wchar_t* commandName) override;
  void commandCancelled(const wchar_t* commandName) override;
  void commandFailed(const wchar_t* commandName) override;
  void beginDwgOpen(const wchar_t* fileName) override;
  void endDwgOpen(const wchar_t* fileName, KrDbDatabase* database) override;
  void referenceSubcommandStarts(int subcommand, KrDbObjectIdArray const& blocks) override;

 private:
  // False when the enabler declines the database.
  bool Enabled(const KrDbDatabase* database) const;
  void ReferenceItem(KrDbDatabase* host, int activity, const wchar_t* path);
  std::vector<PendingNotification> AttachQueue(KrDbDatabase const& host) const;
  // `count`: the instances of the change's reference the command left.
  PendingNotification Judge(PendingChange const& change, std::int32_t count) const;
};

}  // namespace Events
