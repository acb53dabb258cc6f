#include "host/db/database.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "host/db/attached_drawings.h"
#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/change_count.h"
#include "host/db/database_reactor.h"
#include "host/db/dictionary.h"
#include "host/db/drawing_file.h"
#include "host/db/host_application_services.h"
#include "host/db/layer_table.h"
#include "host/db/object_access.h"
#include "host/db/object_reactor.h"
#include "host/db/object_table.h"
#include "host/db/open_object_ledger.h"
#include "host/db/save_participant.h"
#include "host/db/transaction_manager.h"
#include "host/db/undo_controller.h"

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

KrDbDatabase::KrDbDatabase(bool buildDefaultDrawing, bool noDocument)
    : noDocument_(noDocument) {
  if (buildDefaultDrawing) BuildDefaultDrawing();
}

KrDbDatabase::Rare::Rare() = default;
KrDbDatabase::Rare::~Rare() = default;

KrDbDatabase::~KrDbDatabase() {
  std::vector<KrDbDatabaseReactor*> const reactors = this->reactors();
  for (KrDbDatabaseReactor* const reactor : reactors) {
    if (hasReactor(reactor)) reactor->databaseToBeDestroyed(this);
  }
  if (rare_) rare_->reactors.clear();
  DropReferences();
  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  if (services->workingDatabase() == this) services->setWorkingDatabase(nullptr);
  // Transactions hold objects open; they go with the objects.
  if (rare_) {
    rare_->transactions.reset();
    if (rare_->undo) rare_->undo->clear();
  }
  DestroyObjects();
}

KrDbDatabase::Rare& KrDbDatabase::rare() const {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

std::vector<KrDbDatabaseReactor*> const& KrDbDatabase::reactors() const noexcept {
  static std::vector<KrDbDatabaseReactor*> const none;
  return rare_ ? rare_->reactors : none;
}

KrDbTransactionManager* KrDbDatabase::transactionManager() const {
  Rare& part = rare();
  if (!part.transactions) part.transactions = std::make_unique<KrDbTransactionManager>(const_cast<KrDbDatabase*>(this));
  return part.transactions.get();
}

KrDbUndoController* KrDbDatabase::undoController() const {
  Rare& part = rare();
  if (!part.undo) part.undo = std::make_unique<KrDbUndoController>(const_cast<KrDbDatabase*>(this));
  return part.undo.get();
}

template <typename Fn>
void KrDbDatabase::ForEachDeferred(Fn&& fn) const {
  if (layersDeferred_) {
    for (KrDbObjectId const id : {layerTable_, KrDbObjectId::fromValue(layerTable_.value() + 1)}) {
      if (ObjectTable::IsDeferred(id)) fn(id);
    }
  }
  if (blocksDeferred_ && ObjectTable::IsDeferred(blockTable_)) {
    fn(blockTable_);
    for (std::uint64_t i = 1; i <= deferredSpaces_; ++i) {
      KrDbObjectId const space = KrDbObjectId::fromValue(blockTable_.value() + i);
      if (ObjectTable::IsDeferred(space)) fn(space);
    }
  }
  if (!packedDeferred_) return;
  // A part is made before anything takes it out of its owner's list, so
  // every one not made yet is in the list of the block table or of a block
  // of this database (found among its objects: a drawing whose build failed
  // half-way has no roots yet).
  auto each = [&](std::vector<KrDbObjectId> const& ids) {
    for (KrDbObjectId const id : ids) {
      if (ObjectTable::IsDeferred(id)) fn(id);
    }
  };
  for (auto const& object : objects_) {
    if (auto const* const block = KrDbBlockTableRecord::cast(object.get())) {
      each(block->entityIds());
    } else if (auto const* const table = KrDbBlockTable::cast(object.get())) {
      each(table->recordIds());
    }
  }
}

std::size_t KrDbDatabase::objectCount() const noexcept {
  std::size_t count = objects_.size();
  ForEachDeferred([&](KrDbObjectId) { ++count; });
  return count;
}

void KrDbDatabase::DestroyObjects() noexcept {
  // By place: a goodbye that appends an object (or makes a deferred one)
  // does not upset the walk.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    KrDbObject& object = *objects_[i];
    try {
      ObjectAccess::NotifyObject(
          object, [&](KrDbObjectReactor* r) { r->goodbye(&object); }, [&](KrDbObject* r) { r->goodbye(&object); });
    } catch (...) {
      // A reactor that throws from goodbye does not keep the database alive.
    }
  }
  // What was never made goes without a word: nobody had it.
  ForEachDeferred([](KrDbObjectId id) { ObjectTable::Remove(id); });
  layersDeferred_ = false;
  packedDeferred_ = false;
  blocksDeferred_ = false;
  deferredSpaces_ = 0;
  for (auto& entry : objects_) {
    ObjectTable::Remove(entry->objectId());
    Korv::Db::OpenObjectLedger::Destroyed(entry.get());
  }
  objects_.clear();
  blockTable_ = layerTable_ = namedObjects_ = KrDbObjectId();
}

namespace {
std::size_t ObjectsIn(std::vector<Korv::Db::DrawingContents::Object> const& objects) {
  std::size_t count = objects.size();
  for (auto const& object : objects) count += ObjectsIn(object.entries);
  return count;
}
}  // namespace

void KrDbDatabase::ReserveObjects(Korv::Db::DrawingContents const& contents, bool defer) {
  // The tables, the dictionary, and what the file holds: a list grown by
  // doubling would hold room for up to as many objects again, for every
  // drawing of a project.
  std::size_t count = contents.blocks.size() + ObjectsIn(contents.namedObjects);
  count += Korv::Db::DefersLayers(contents) ? 2 : 3 + contents.layers.size();
  if (defer && Korv::Db::DefersBlockTable(contents)) --count;
  for (std::size_t b = 0; b < contents.blocks.size(); ++b) {
    auto const& block = contents.blocks[b];
    if (!defer) {
      count += block.entities.size();
      continue;
    }
    if (Korv::Db::MayDeferBlock(contents, b)) --count;
    for (auto const& entity : block.entities) count += Korv::Db::MayDeferEntity(entity) ? 0 : 1;
  }
  if (count > objects_.capacity()) objects_.reserve(count);
}

void KrDbDatabase::BuildDefaultDrawing() {
  auto* const blocks = new KrDbBlockTable;
  blockTable_ = ObjectAccess::Adopt(*this, blocks, KrDbObjectId(), false);
  for (const wchar_t* const name : {kModelSpace, kPaperSpace}) {
    auto* const record = new KrDbBlockTableRecord;
    ObjectAccess::WithWriteAccess(*record, [&] { record->setName(name); });
    ObjectAccess::Adopt(*this, record, blockTable_, false);
    ObjectAccess::WithWriteAccess(*blocks, [&] {
      // The table's list is filled directly: nothing is recorded or told
      // while a drawing is built.
      ObjectAccess::AddRecordId(*blocks, record->objectId());
    });
  }
  auto* const layers = new KrDbLayerTable;
  layerTable_ = ObjectAccess::Adopt(*this, layers, KrDbObjectId(), false);
  auto* const zero = new KrDbLayerTableRecord;
  ObjectAccess::WithWriteAccess(*zero, [&] { zero->setName(kLayerZero); });
  ObjectAccess::Adopt(*this, zero, layerTable_, false);
  ObjectAccess::AddRecordId(*layers, zero->objectId());
  namedObjects_ = ObjectAccess::Adopt(*this, new KrDbDictionary, KrDbObjectId(), false);
}

KrDbObjectId KrDbDatabase::modelSpaceId() const {
  auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(blockTable_));
  KrDbObjectId id;
  if (table != nullptr) ObjectAccess::WithReadAccess(*table, [&] { table->getAt(kModelSpace, id); });
  return id;
}

KrDbObjectId KrDbDatabase::layerZeroId() const {
  auto const* const table = KrDbLayerTable::cast(ObjectTable::Find(layerTable_));
  KrDbObjectId id;
  if (table != nullptr) ObjectAccess::WithReadAccess(*table, [&] { table->getAt(kLayerZero, id); });
  return id;
}

Korv::ErrorStatus KrDbDatabase::getBlockTable(KrDbBlockTable*& table, KrDb::OpenMode mode) const {
  return krdbOpenObject(table, blockTable_, mode);
}

Korv::ErrorStatus KrDbDatabase::getLayerTable(KrDbLayerTable*& table, KrDb::OpenMode mode) const {
  return krdbOpenObject(table, layerTable_, mode);
}

Korv::ErrorStatus KrDbDatabase::getNamedObjectsDictionary(KrDbDictionary*& dictionary, KrDb::OpenMode mode) const {
  return krdbOpenObject(dictionary, namedObjects_, mode);
}

namespace {
std::wstring const kNoText;
}  // namespace

std::wstring const& KrDbDatabase::fileName() const noexcept { return fileName_ ? *fileName_ : kNoText; }

std::wstring const& KrDbDatabase::lastFileError() const noexcept {
  return rare_ && rare_->lastFileError ? *rare_->lastFileError : kNoText;
}

void KrDbDatabase::SetFileError(std::wstring message) {
  if (message.empty()) {
    if (rare_) rare_->lastFileError.reset();
  } else if (rare().lastFileError) {
    *rare_->lastFileError = std::move(message);
  } else {
    rare_->lastFileError = std::make_unique<std::wstring>(std::move(message));
  }
}

void KrDbDatabase::setPreview(std::optional<Korv::Platform::Bitmap> preview) {
  if (!preview && !rare_) return;
  rare().preview = preview ? std::make_unique<Korv::Platform::Bitmap>(std::move(*preview)) : nullptr;
}

Korv::ErrorStatus KrDbDatabase::getFilename(const wchar_t*& fileName) const {
  fileName = this->fileName().c_str();
  return this->fileName().empty() ? Korv::eNoFileName : Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::addKrDbObject(KrDbObjectId& id, KrDbObject* object) {
  if (object == nullptr) return Korv::eNullObjectPointer;
  if (!object->isNewObject()) return Korv::eAlreadyInDb;
  id = ObjectAccess::Adopt(*this, object, KrDbObjectId(), true);
  ObjectAccess::Appended(*object);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::markObjectNonPersistent(KrDbObjectId id, bool nonPersistent) {
  if (id.isNull()) return Korv::eNullObjectId;
  KrDbObject* const object = ObjectTable::Find(id);
  if (object == nullptr) return Korv::eUnknownObjectId;
  ObjectAccess::SetNonPersistent(*object, nonPersistent);
  return Korv::eOk;
}

bool KrDbDatabase::isObjectNonPersistent(KrDbObjectId id) {
  KrDbObject const* const object = ObjectTable::Find(id);
  return object != nullptr && ObjectAccess::IsNonPersistent(*object);
}

Korv::ErrorStatus KrDbDatabase::addReactor(KrDbDatabaseReactor* reactor) {
  if (reactor == nullptr) return Korv::eNullObjectPointer;
  if (!hasReactor(reactor)) rare().reactors.push_back(reactor);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::removeReactor(KrDbDatabaseReactor* reactor) {
  if (reactor == nullptr) return Korv::eNullObjectPointer;
  if (!rare_) return Korv::eKeyNotFound;
  std::vector<KrDbDatabaseReactor*>& reactors = rare_->reactors;
  auto const found = std::find(reactors.begin(), reactors.end(), reactor);
  if (found == reactors.end()) return Korv::eKeyNotFound;
  reactors.erase(found);
  return Korv::eOk;
}

bool KrDbDatabase::hasReactor(KrDbDatabaseReactor const* reactor) const {
  std::vector<KrDbDatabaseReactor*> const& reactors = this->reactors();
  return std::find(reactors.begin(), reactors.end(), reactor) != reactors.end();
}

namespace {
Korv::Db::AttachedDrawingsMaker attachedDrawingsMaker = nullptr;
}  // namespace

Korv::Db::AttachedDrawings::~AttachedDrawings() = default;

void Korv::Db::SetAttachedDrawingsMaker(AttachedDrawingsMaker maker) { attachedDrawingsMaker = maker; }

Korv::Db::AttachedDrawings* Korv::Db::AttachedDrawingsOf(KrDbDatabase const* database) {
  if (database == nullptr) return nullptr;
  KrDbDatabase* const host = database->xrefHostDatabase();
  return (host != nullptr ? host : const_cast<KrDbDatabase*>(database))->attachedDrawings();
}

void KrDbDatabase::DropReferences() noexcept {
  // While they go, a record of any of them that is asked for its database
  // finds no set (and so no database), rather than a new one made for it.
  droppingReferences_ = true;
  if (rare_) rare_->references.reset();
  droppingReferences_ = false;
}

Korv::Db::AttachedDrawings* KrDbDatabase::attachedDrawings() {
  if ((!rare_ || !rare_->references) && !droppingReferences_ && attachedDrawingsMaker != nullptr) {
    rare().references = attachedDrawingsMaker(*this);
  }
  return rare_ ? rare_->references.get() : nullptr;
}

Korv::ErrorStatus KrDbDatabase::readDrawingOnly(const wchar_t* fileName, KrDbDatabase* host, std::string const* native,
                                                struct stat const* fileStatus) {
  if (fileName == nullptr) return Korv::eInvalidInput;
  std::wstring error;
  auto refused = [&](Korv::ErrorStatus status) {
    SetFileError(std::move(error));
    return status;
  };
  // Running out of memory refuses the file as the reader refuses it: before
  // the old drawing goes, the database stays as it was.
  try {
    Korv::Db::DrawingContents contents;
    Korv::ErrorStatus const status = native != nullptr
                                         ? Korv::Db::ReadDrawingFile(fileName, *native, contents, error, fileStatus)
                                         : Korv::Db::ReadDrawingFile(fileName, contents, error);
    if (status != Korv::eOk) return refused(status);
    auto name = std::make_shared<std::wstring const>(fileName);
    // Nothing of the old drawing survives: its references, transactions,
    // undo record and objects go, then the file's objects come in whole.
    // The transaction manager comes back when next asked for.
    DropReferences();
    if (rare_) {
      rare_->transactions.reset();
      if (rare_->undo) rare_->undo->clear();
    }
    DestroyObjects();
    try {
      // A drawing read as a reference makes its plain entities and empty
      // spaces when they are first asked for.
      bool const defer = host != nullptr;
      ReserveObjects(contents, defer);
      Korv::Db::BuildDrawing(contents, *this, defer);
    } catch (std::bad_alloc const&) {
      // What was built goes, and the database is a new empty drawing, never
      // a part of the file's.
      DestroyObjects();
      BuildDefaultDrawing();
      return refused(Korv::Db::RefusedForMemory(fileName, error));
    }
    fileName_ = std::move(name);
  } catch (std::bad_alloc const&) {
    return refused(Korv::Db::RefusedForMemory(fileName, error));
  }
  dbmod_ = 0;
  if (rare_) rare_->lastFileError.reset();
  xrefHost_ = host;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::readDwgFile(const wchar_t* fileName) {
  Korv::ErrorStatus const status = readDrawingOnly(fileName, nullptr);
  if (status != Korv::eOk) return status;
  xrefBlockId_ = KrDbObjectId();
  if (Korv::Db::AttachedDrawings* const references = attachedDrawings()) references->LoadAll();
  std::vector<KrDbDatabaseReactor*> const reactors = this->reactors();
  for (KrDbDatabaseReactor* const reactor : reactors) {
    if (hasReactor(reactor)) reactor->databaseConstructed(this);
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::saveAs(const wchar_t* fileName) {
  if (fileName == nullptr || *fileName == L'\0') return Korv::eInvalidInput;
  Korv::Db::SaveParticipant* const participant = Korv::Db::CurrentSaveParticipant();
  if (participant != nullptr) participant->WillSave(*this, fileName);
  std::wstring error;
  Korv::ErrorStatus const status = Korv::Db::WriteDrawingFile(*this, fileName, error);
  if (status != Korv::eOk) SetFileError(std::move(error));
  if (participant != nullptr) participant->SaveEnded(*this, status == Korv::eOk);
  if (status != Korv::eOk) return status;
  fileName_ = std::make_shared<std::wstring const>(fileName);
  dbmod_ = 0;
  if (rare_) rare_->lastFileError.reset();
  std::vector<KrDbDatabaseReactor*> const reactors = this->reactors();
  for (KrDbDatabaseReactor* const reactor : reactors) {
    if (hasReactor(reactor)) reactor->databaseSaved(this, fileName_->c_str());
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::save() {
  if (fileName().empty()) return Korv::eNoFileName;
  std::wstring const name = fileName();
  return saveAs(name.c_str());
}

Korv::ErrorStatus KrDbDatabase::restoreOriginalXrefSymbols() {
  if (xrefBlockId_.isNull()) return Korv::eInvalidInput;
  originalSymbols_ = true;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDatabase::restoreForwardingXrefSymbols() {
  if (xrefBlockId_.isNull()) return Korv::eInvalidInput;
  originalSymbols_ = false;
  return Korv::eOk;
}

int KrDbDatabase::setDbmod(int value) noexcept {
  int const old = dbmod_;
  dbmod_ = value;
  return old;
}

int krdbSetDbmod(KrDbDatabase* database, int value) {
  if (database == nullptr) database = krdbHostApplicationServices()->workingDatabase();
  return database == nullptr ? -1 : database->setDbmod(value);
}

namespace Korv::Db {

namespace {

// Room for one more object, made before the id table names the object: a
// database that runs out of memory while adopting one must not leave the
// table naming an object it does not own.
void MakeRoomForOneMore(std::vector<std::unique_ptr<KrDbObject>>& objects) {
  if (objects.size() == objects.capacity()) objects.reserve(std::max<std::size_t>(16, 2 * objects.capacity()));
}

}  // namespace

KrDbObjectId ObjectAccess::Adopt(KrDbDatabase& database, KrDbObject* object, KrDbObjectId owner, bool openForWrite) {
  std::unique_ptr<KrDbObject> owned(object);  // destroyed when it cannot be adopted
  MakeRoomForOneMore(database.objects_);
  KrDbObjectId const id = ObjectTable::Add(object);
  object->id_ = id;
  object->owner_ = owner;
  object->database_ = &database;
  Own(database, std::move(owned));
  if (openForWrite) {
    object->writer_ = true;
    object->writeAsserted_ = true;  // a new object has no earlier state to record
    object->modified_ = true;
    OpenObjectLedger::Opened(object);
  }
  return id;
}

KrDbObjectId ObjectAccess::AdoptAs(KrDbDatabase& database, KrDbObject* object, KrDbObjectId owner, KrDbObjectId id) {
  if (id.isNull()) return Adopt(database, object, owner, false);
  std::unique_ptr<KrDbObject> owned(object);
  MakeRoomForOneMore(database.objects_);
  ObjectTable::Reinstate(id, object);
  object->id_ = id;
  object->owner_ = owner;
  object->database_ = &database;
  Own(database, std::move(owned));
  return id;
}

void ObjectAccess::SetPersistentReactors(KrDbObject& object, KrDbObjectIdArray reactors) {
  if (!reactors.empty() || object.attachments_ != nullptr) object.attachments().persistentReactors = std::move(reactors);
}

void ObjectAccess::Appended(KrDbObject& object) {
  KrDbDatabase& database = *object.database_;
  MarkModified(database);
  ObjectState state;
  state.kind = ObjectState::Kind::kAppended;
  state.id = object.id_;
  Record(database, state);
  NotifyDatabase(database, [&](KrDbDatabaseReactor* r) { r->objectAppended(&database, &object); });
}

void ObjectAccess::UnAppend(KrDbObject& object) {
  KrDbDatabase& database = *object.database_;
  object.undoing_ = true;
  NotifyDatabase(database, [&](KrDbDatabaseReactor* r) { r->objectUnAppended(&database, &object); });
  NotifyObject(
      object, [&](KrDbObjectReactor* r) { r->goodbye(&object); }, [&](KrDbObject* r) { r->goodbye(&object); });
  DetachFromOwner(object);
  if (auto* const reference = KrDbBlockReference::cast(&object)) {
    Retarget(*reference, reference->blockTableRecord(), KrDbObjectId());
  }
  MarkModified(database);
  OpenObjectLedger::Closed(&object);
  ObjectTable::Remove(object.id_);
  Disown(database, object);  // and destroyed
}

void ObjectAccess::Own(KrDbDatabase& database, std::unique_ptr<KrDbObject> object) {
  NoteChange();
  object->slot_ = static_cast<std::uint32_t>(database.objects_.size());
  database.objects_.push_back(std::move(object));
}

std::unique_ptr<KrDbObject> ObjectAccess::Disown(KrDbDatabase& database, KrDbObject& object) {
  NoteChange();
  auto& objects = database.objects_;
  if (object.slot_ >= objects.size() || objects[object.slot_].get() != &object) return nullptr;
  std::unique_ptr<KrDbObject> taken = std::move(objects[object.slot_]);
  if (object.slot_ + 1 != objects.size()) {
    objects[object.slot_] = std::move(objects.back());
    objects[object.slot_]->slot_ = object.slot_;
  }
  objects.pop_back();
  return taken;
}

void ObjectAccess::ReplaceOwned(KrDbDatabase& database, KrDbObject& object, std::unique_ptr<KrDbObject> by) {
  NoteChange();
  auto& objects = database.objects_;
  if (object.slot_ >= objects.size() || objects[object.slot_].get() != &object) {
    Own(database, std::move(by));
    return;
  }
  by->slot_ = object.slot_;
  objects[object.slot_] = std::move(by);  // destroys the object
}

void ObjectAccess::NotifyDatabase(KrDbDatabase& database, std::function<void(KrDbDatabaseReactor*)> const& call) {
  if (!database.rare_) return;
  std::vector<KrDbDatabaseReactor*> const reactors = database.rare_->reactors;
  for (KrDbDatabaseReactor* const reactor : reactors) {
    if (database.hasReactor(reactor)) call(reactor);
  }
}

void ObjectAccess::MarkModified(KrDbDatabase& database) noexcept { database.dbmod_ |= 1; }

namespace {

// Takes an id out of a list that holds it once. The search starts at the
// end, where undo takes back the latest append: undoing a block's appends
// one by one stays linear in their number.
void EraseId(std::vector<KrDbObjectId>& ids, KrDbObjectId id) {
  auto const found = std::find(ids.rbegin(), ids.rend(), id);
  if (found != ids.rend()) ids.erase(std::next(found).base());
}

}  // namespace

void ObjectAccess::Retarget(KrDbObject& reference, KrDbObjectId oldBlock, KrDbObjectId newBlock) {
  if (oldBlock == newBlock) return;
  if (auto* const old = KrDbBlockTableRecord::cast(ObjectTable::Find(oldBlock)); old != nullptr && old->reference_) {
    EraseId(old->reference_->references, reference.id_);
  }
  if (auto* const block = KrDbBlockTableRecord::cast(ObjectTable::Find(newBlock))) {
    block->Part().references.push_back(reference.id_);
  }
}

void ObjectAccess::DetachFromOwner(KrDbObject& child) {
  KrDbObject* const owner = ObjectTable::Find(child.owner_);
  if (owner == nullptr) return;
  if (auto* const block = KrDbBlockTableRecord::cast(owner)) {
    EraseId(block->entities_, child.id_);
  } else if (auto* const table = KrDbSymbolTable::cast(owner)) {
    EraseId(table->records_, child.id_);
    table->NamesChanged();
  } else if (auto* const dictionary = KrDbDictionary::cast(owner)) {
    auto& entries = dictionary->Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](KrDbDictionary::Entry const& entry) { return entry.id == child.id_; }),
                  entries.end());
    dictionary->Reindex();
  }
}

}  // namespace Korv::Db

namespace Korv::Db {

KrDbObjectId ObjectAccess::DeferLayers(KrDbDatabase& database, KrDbObjectId& layerZero) {
  // Consecutive: the database finds layer "0" as the id after the table's.
  KrDbObjectId const table = ObjectTable::Reserve();
  layerZero = ObjectTable::Reserve();
  ObjectTable::Defer(table, &database);
  ObjectTable::Defer(layerZero, &database);
  // Set now, not with the other roots: a drawing that fails to build after
  // this still ends the deferral of these ids.
  database.layerTable_ = table;
  database.layersDeferred_ = true;
  return table;
}

KrDbObjectId ObjectAccess::DeferBlockTable(KrDbDatabase& database, std::size_t spaces) {
  KrDbObjectId const table = ObjectTable::Reserve();
  ObjectTable::Defer(table, &database);
  // Set now, as the layers' are: a drawing that fails to build after this
  // still ends the deferral.
  database.blockTable_ = table;
  database.blocksDeferred_ = true;
  database.deferredSpaces_ = static_cast<std::uint8_t>(spaces) & 3;
  return table;
}

void ObjectAccess::MakeDeferred(KrDbDatabase& database, KrDbObjectId id) {
  if (database.blocksDeferred_ && id == database.blockTable_) {
    // Lists the spaces, made or not, under the ids after its own.
    auto table = std::make_unique<KrDbBlockTable>();
    ReserveRecordIds(*table, database.deferredSpaces_);
    for (std::uint64_t i = 1; i <= database.deferredSpaces_; ++i) {
      AddRecordId(*table, KrDbObjectId::fromValue(id.value() + i));
    }
    AdoptAs(database, table.release(), KrDbObjectId(), id);
    database.blocksDeferred_ = false;
    return;
  }
  if (!database.layersDeferred_) return;
  KrDbObjectId const tableId = database.layerTable_;
  KrDbObjectId const zeroId = KrDbObjectId::fromValue(tableId.value() + 1);
  // As BuildDefaultDrawing makes them: nothing recorded or told, and the
  // database stays unmodified.
  if (ObjectTable::IsDeferred(tableId)) {
    auto table = std::make_unique<KrDbLayerTable>();
    // The table lists layer "0" before it is made: a failure between leaves
    // the layer deferred, and it is made on the next ask.
    AddRecordId(*table, zeroId);
    AdoptAs(database, table.release(), KrDbObjectId(), tableId);
  }
  if (ObjectTable::IsDeferred(zeroId)) {
    auto zero = std::make_unique<KrDbLayerTableRecord>();
    WithWriteAccess(*zero, [&] { zero->setName(KrDbDatabase::kLayerZero); });
    AdoptAs(database, zero.release(), tableId, zeroId);
  }
  database.layersDeferred_ = false;
}

void ObjectAccess::NotePackedDeferred(KrDbDatabase& database) noexcept { database.packedDeferred_ = true; }

void ObjectAccess::MakePacked(KrDbObjectId id, ObjectTable::Packed const& part) {
  KrDbObject* const owner = ObjectTable::Find(part.owner);
  if (owner == nullptr || owner->database_ == nullptr) return;
  using Kind = ObjectTable::Packed::Kind;
  std::unique_ptr<KrDbObject> made;
  if (part.kind == Kind::kModelSpace || part.kind == Kind::kPaperSpace) {
    auto record = std::make_unique<KrDbBlockTableRecord>();
    WithWriteAccess(*record, [&] {
      record->setName(part.kind == Kind::kModelSpace ? KrDbDatabase::kModelSpace : KrDbDatabase::kPaperSpace);
    });
    made = std::move(record);
  } else {
    std::unique_ptr<KrDbEntity> entity;
    if (part.kind == Kind::kBlockReference) {
      entity = std::make_unique<KrDbBlockReference>(part.block);
    } else {
      entity = std::make_unique<KrDbEntity>();
    }
    SetLayer(*entity, part.layer);
    made = std::move(entity);
  }
  SetErased(*made, part.erased);
  AdoptAs(*owner->database_, made.release(), part.owner, id);
}

void ObjectAccess::SetRoots(KrDbDatabase& database, KrDbObjectId blocks, KrDbObjectId layers, KrDbObjectId named) {
  database.blockTable_ = blocks;
  database.layerTable_ = layers;
  database.namedObjects_ = named;
}

}  // namespace Korv::Db
