#pragma once

// The data links of one drawing. The database makes its manager on first
// use (KrDbDatabase::getDataLinkManager) and owns it. The links themselves
// are objects of the drawing, kept in a dictionary under the named-objects
// dictionary (kDictionaryKey), so that they are saved, copied and undone as
// any object is; the manager adds, finds and removes them, and tells its
// reactors when the links it holds change, whatever changed them (a call,
// undo, redo). Reading a drawing file into the database replaces its links
// without telling.
//
// Not copyable. Main thread only.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/db/open_mode.h"
#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;
class KrDbDataLink;
class KrDbDataLinkManagerReactor;

class KORV_HOST_API KrDbDataLinkManager {
 public:
  static constexpr const wchar_t* kDictionaryKey = L"KORV_DATALINKS";

  explicit KrDbDataLinkManager(KrDbDatabase& database);
  KrDbDataLinkManager(KrDbDataLinkManager const&) = delete;
  KrDbDataLinkManager& operator=(KrDbDataLinkManager const&) = delete;
  ~KrDbDataLinkManager();

  KrDbDatabase* database() const noexcept { return database_; }

  // Takes a new link (in no database yet) under its name. On success the
  // drawing owns it, `id` is its id and it is closed. A link that is not
  // anonymous needs a name no other link of the drawing has (compared
  // without regard to case): eInvalidKey for an empty name, eDuplicateKey
  // for a taken one. Failures leave the link the caller's.
  Korv::ErrorStatus addDataLink(KrDbDataLink* link, KrDbObjectId& id);
  // Makes a link to a spreadsheet's sheet and range and adds it.
  Korv::ErrorStatus createDataLink(const wchar_t* adapterId, const wchar_t* name, const wchar_t* description,
                                   const wchar_t* sourcePath, const wchar_t* sheet, const wchar_t* range,
                                   KrDbObjectId& id);

  // The link of that name (case ignored; anonymous links too);
  // eKeyNotFound.
  Korv::ErrorStatus getDataLink(const wchar_t* name, KrDbObjectId& id) const;
  Korv::ErrorStatus getDataLink(const wchar_t* name, KrDbDataLink*& link, KrDb::OpenMode mode) const;
  // Every link the manager holds, in the order added.
  KrDbObjectIdArray getDataLinks() const;
  int dataLinkCount() const { return static_cast<int>(getDataLinks().size()); }
  bool hasDataLink(KrDbObjectId id) const;

  // Takes the link out of the manager; it stays in the drawing without an
  // owner until the caller erases it. eKeyNotFound for a link the manager
  // does not hold.
  Korv::ErrorStatus removeDataLink(KrDbObjectId id);
  Korv::ErrorStatus removeDataLink(const wchar_t* name, KrDbObjectId& id);

  // Reactors, told in the order added; adding one twice adds it once.
  // eNullObjectPointer for null, eKeyNotFound when removing one not added.
  Korv::ErrorStatus addReactor(KrDbDataLinkManagerReactor* reactor);
  Korv::ErrorStatus removeReactor(KrDbDataLinkManagerReactor* reactor);

  // Host-internal, from the database's reactor of the manager: what the
  // drawing told about one of its objects.
  void ObjectChanged(KrDbObjectId id, bool modified);
  void DrawingReplaced();

 private:
  class Watcher;

  KrDbObjectId DictionaryId(bool create);
  void Tell(void (KrDbDataLinkManagerReactor::*notification)(KrDbDataLinkManager*, KrDbObjectId), KrDbObjectId id);

  KrDbDatabase* database_;
  std::unique_ptr<Watcher> watcher_;
  std::vector<KrDbDataLinkManagerReactor*> reactors_;
  // The links held when the reactors were last told.
  std::set<KrDbObjectId> known_;
};
