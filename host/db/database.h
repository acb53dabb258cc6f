#pragma once

// A drawing database: the objects of one drawing, owned by it. A new
// database holds the drawing every drawing starts from (with
// buildDefaultDrawing): a block table with the model and paper space
// blocks, a layer table with layer "0", and an empty named-objects
// dictionary. readDwgFile() replaces what it holds with a drawing file's
// contents; saveAs() writes them (host/db/drawing_file.h has the format).
//
// Destroying a database tells its reactors (databaseToBeDestroyed) and its
// objects' reactors (goodbye), then destroys its objects: their ids go stale.
// Not copyable. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/object_id.h"
#include "host/db/open_mode.h"
#include "host/export.h"
#include "host/platform/gdi.h"
#include "host/rx/error_status.h"

class KrDbBlockTable;
class KrDbDataLinkManager;
class KrDbDatabaseReactor;
class KrDbDictionary;
class KrDbLayerTable;
class KrDbObject;
class KrDbTransactionManager;
class KrDbUndoController;
struct stat;

namespace Korv::Db {
class AttachedDrawings;
struct DrawingContents;
struct ObjectAccess;
}

class KORV_HOST_API KrDbDatabase {
 public:
  // The model space block's name, and the paper space block's.
  static constexpr const wchar_t* kModelSpace = L"*Model_Space";
  static constexpr const wchar_t* kPaperSpace = L"*Paper_Space";
  static constexpr const wchar_t* kLayerZero = L"0";

  // With buildDefaultDrawing false the database is empty (no tables at all)
  // until readDwgFile() fills it. noDocument says that no document shows the
  // database (a reference database, say); the host keeps it for whoever asks.
  explicit KrDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
  KrDbDatabase(KrDbDatabase const&) = delete;
  KrDbDatabase& operator=(KrDbDatabase const&) = delete;
  ~KrDbDatabase();

  bool hasNoDocument() const noexcept { return noDocument_; }

  KrDbObjectId blockTableId() const noexcept { return blockTable_; }
  KrDbObjectId layerTableId() const noexcept { return layerTable_; }
  KrDbObjectId namedObjectsDictionaryId() const noexcept { return namedObjects_; }
  // The model space block table record; null when the database is empty.
  KrDbObjectId modelSpaceId() const;
  // Layer "0"; null when the database is empty.
  KrDbObjectId layerZeroId() const;

  // Open the tables and the dictionary; the caller closes them.
  Korv::ErrorStatus getBlockTable(KrDbBlockTable*& table, KrDb::OpenMode mode) const;
  Korv::ErrorStatus getLayerTable(KrDbLayerTable*& table, KrDb::OpenMode mode) const;
  Korv::ErrorStatus getSymbolTable(KrDbBlockTable*& table, KrDb::OpenMode mode) const {
    return getBlockTable(table, mode);
  }
  Korv::ErrorStatus getSymbolTable(KrDbLayerTable*& table, KrDb::OpenMode mode) const {
    return getLayerTable(table, mode);
  }
  Korv::ErrorStatus getNamedObjectsDictionary(KrDbDictionary*& dictionary, KrDb::OpenMode mode) const;

  // The host path the database was last read from or saved to. The text
  // stays valid until the next read or save. eNoFileName (and an empty text)
  // for a database that was neither.
  Korv::ErrorStatus getFilename(const wchar_t*& fileName) const;
  std::wstring const& fileName() const noexcept;
  // Host-internal: the same text, for a holder that keeps it (the reference
  // loader) without a copy of its own; null when there is none.
  std::shared_ptr<std::wstring const> const& sharedFileName() const noexcept { return fileName_; }

  // The block table record of the host drawing that attaches this database
  // as a reference; null for a drawing that is not loaded as a reference.
  KrDbObjectId xrefBlockId() const noexcept { return xrefBlockId_; }
  // Host-internal: set by the reference loader.
  void setXrefBlockId(KrDbObjectId id) noexcept { xrefBlockId_ = id; }
  // A reference database's symbols (layers, blocks, ...) as the database
  // itself names them (restoreOriginalXrefSymbols) or as the host drawing
  // shows them (restoreForwardingXrefSymbols), for work that must see the
  // drawing as its own file has it. This host shows a reference's symbols
  // under their own names, so neither changes a name; the database only
  // remembers which way it was last turned. eInvalidInput for a database
  // that is not loaded as a reference.
  Korv::ErrorStatus restoreOriginalXrefSymbols();
  Korv::ErrorStatus restoreForwardingXrefSymbols();
  bool originalXrefSymbolsRestored() const noexcept { return originalSymbols_; }
  // The host drawing that loaded this database as a reference (and owns
  // it); null for a drawing that is not loaded as a reference.
  KrDbDatabase* xrefHostDatabase() const noexcept { return xrefHost_; }
  // Host-internal: the attached drawings loaded for this host drawing
  // (host/db/attached_drawings.h), made on first use; null when the host
  // has no attached-drawings feature, and while they are destroyed.
  Korv::Db::AttachedDrawings* attachedDrawings();
  // Host-internal: readDwgFile() for the reference loader: reads the file
  // without loading its references or telling reactors, into a database
  // that `host` owns as a reference. `native`, when given, is the file's
  // native path as the loader found it, so that it is not converted again;
  // `fileStatus`, when given with it, what the loader's status call saw of it.
  Korv::ErrorStatus readDrawingOnly(const wchar_t* fileName, KrDbDatabase* host, std::string const* native = nullptr,
                                    struct stat const* fileStatus = nullptr);

  // Adds an object that no other object owns (its owner stays null). On
  // success the database owns it, `id` is its new id, and it is open for
  // write: the caller closes it. eNullObjectPointer, eAlreadyInDb (the
  // object is in a database) change nothing and leave the object the
  // caller's.
  Korv::ErrorStatus addKrDbObject(KrDbObjectId& id, KrDbObject* object);

  // A non-persistent object is never written to a drawing file. eNullObjectId,
  // eUnknownObjectId for an id that names no live object.
  static Korv::ErrorStatus markObjectNonPersistent(KrDbObjectId id, bool nonPersistent);
  static bool isObjectNonPersistent(KrDbObjectId id);

  // Reactors, told in the order added; adding one twice adds it once.
  // eNullObjectPointer for null, eKeyNotFound when removing one not added.
  Korv::ErrorStatus addReactor(KrDbDatabaseReactor* reactor);
  Korv::ErrorStatus removeReactor(KrDbDatabaseReactor* reactor);
  bool hasReactor(KrDbDatabaseReactor const* reactor) const;

  // The preview image stored with the drawing (drawn by whoever saved it);
  // null when it has none. Read and written with the file.
  Korv::Platform::Bitmap const* preview() const noexcept { return rare_ ? rare_->preview.get() : nullptr; }
  void setPreview(std::optional<Korv::Platform::Bitmap> preview);

  // Made on first ask: most reference databases are never changed, and
  // never need either.
  KrDbTransactionManager* transactionManager() const;
  KrDbUndoController* undoController() const;

  // Replaces the database's contents with the drawing file's (a host path).
  // The file is read and checked whole before anything changes: on failure
  // the database is as it was, and lastFileError() names the file, the
  // place in it and the cause. The statuses are those of
  // host/db/error_status.h under "Drawing files". On success the old
  // objects are destroyed (their ids go stale) with the references loaded
  // for them, the undo record is cleared, the file name is set and the
  // database counts as unmodified; then the drawing's attached drawings
  // are loaded (host/xref/reference_set.h): a reference that cannot be
  // loaded says so in its status and never fails the read.
  Korv::ErrorStatus readDwgFile(const wchar_t* fileName);
  // Writes the drawing to the file (a host path): a temporary file beside it
  // is written and renamed over it, so a failed save leaves the old file
  // whole. On success the file name is set and the modification state is
  // cleared. Non-persistent objects are not written.
  Korv::ErrorStatus saveAs(const wchar_t* fileName);
  // saveAs() to the current file name (eNoFileName without one).
  Korv::ErrorStatus save();
  // The message of the last failed readDwgFile() or saveAs(); empty after a
  // success.
  std::wstring const& lastFileError() const noexcept;

  // The modification state that the DBMOD system variable reports: bit 1 is
  // set whenever an object of the database is appended, changed or erased;
  // a save or read clears it.
  int dbmod() const noexcept { return dbmod_; }
  int setDbmod(int value) noexcept;

  // The drawing's data links (host/datalinks/data_link_manager.h), made on
  // first use and owned by the database. Defined with the data links, a
  // layer above the database's (docs/host.md), which also ends it
  // (DataLinkManagerDeleter).
  KrDbDataLinkManager* getDataLinkManager();

  // How many objects the database holds (those it makes on first ask
  // included).
  std::size_t objectCount() const noexcept;

 private:
  friend struct Korv::Db::ObjectAccess;

  // Ends the data link manager; defined with the data links.
  struct DataLinkManagerDeleter {
    void operator()(KrDbDataLinkManager* manager) const noexcept;
  };

  void BuildDefaultDrawing();
  void DestroyObjects() noexcept;
  // The ids of the objects not made yet (see layersDeferred_ and
  // packedDeferred_), for each.
  template <typename Fn>
  void ForEachDeferred(Fn&& fn) const;
  // Destroys the attached drawings loaded for this drawing.
  void DropReferences() noexcept;
  // Room in objects_ for the objects a file's contents make now (the parts
  // deferred are made later, when asked for).
  void ReserveObjects(Korv::Db::DrawingContents const& contents, bool defer);
  // Keeps the message of a failed read or save (an empty one clears it).
  void SetFileError(std::wstring message);

  // A project opens a database per drawing it attaches, so what few
  // databases have is kept behind a pointer (Rare), and the flags sit
  // together.
  bool noDocument_ : 1;
  bool originalSymbols_ : 1 = false;
  // True while the attached drawings are destroyed: none are made again
  // meanwhile.
  bool droppingReferences_ : 1 = false;
  // The layer table and layer "0" (the id after the table's) are not made
  // yet: a drawing read with just the default layer makes them when one of
  // their ids is first looked up (ObjectAccess::MakeDeferred).
  bool layersDeferred_ : 1 = false;
  // Plain entities and empty model and paper spaces may not be made yet: a
  // drawing read as a reference makes each when its id is first looked up
  // (ObjectAccess::MakePacked). Their ids are in the block table's and the
  // blocks' lists.
  bool packedDeferred_ : 1 = false;
  // The block table is not made yet: a drawing read as a reference whose
  // only blocks are empty spaces makes it when its id is first looked up;
  // the ids after the table's are the spaces' (deferredSpaces_ of them).
  bool blocksDeferred_ : 1 = false;
  std::uint8_t deferredSpaces_ : 2 = 0;
  int dbmod_ = 0;
  KrDbObjectId blockTable_;
  KrDbObjectId layerTable_;
  KrDbObjectId namedObjects_;
  KrDbObjectId xrefBlockId_;
  KrDbDatabase* xrefHost_ = nullptr;
  // Shared, and never changed in place: a new name is a new text.
  std::shared_ptr<std::wstring const> fileName_;
  // Each object knows its place here (KrDbObject::slot_), so that taking
  // one out is constant time; a list costs a word per object where a hash
  // map by id cost five.
  std::vector<std::unique_ptr<KrDbObject>> objects_;
  // What a database has when it attaches drawings, or is shown, changed,
  // watched or failed, made on first need: a drawing loaded as a reference
  // seldom is any of those. Destroyed before the objects.
  struct Rare {
    Rare();
    Rare(Rare const&) = delete;
    Rare& operator=(Rare const&) = delete;
    ~Rare();
    // The attached drawings loaded for a host drawing (a drawing loaded as
    // a reference has its host's). Destroyed before the objects, whose
    // records point into it.
    std::unique_ptr<Korv::Db::AttachedDrawings> references;
    std::unique_ptr<Korv::Platform::Bitmap> preview;
    std::unique_ptr<std::wstring> lastFileError;
    std::vector<KrDbDatabaseReactor*> reactors;
    // After reactors: it takes its own reactor out when destroyed.
    std::unique_ptr<KrDbDataLinkManager, DataLinkManagerDeleter> dataLinks;
    // Null until first asked for (transactionManager(), undoController(),
    // or a change recorded while undo recording is on).
    std::unique_ptr<KrDbTransactionManager> transactions;
    std::unique_ptr<KrDbUndoController> undo;
  };
  Rare& rare() const;
  std::vector<KrDbDatabaseReactor*> const& reactors() const noexcept;
  mutable std::unique_ptr<Rare> rare_;
};

// Sets the modification state of `database` (the working database when
// null) and answers the previous one; -1 when there is no database.
KORV_HOST_API int krdbSetDbmod(KrDbDatabase* database, int value);
