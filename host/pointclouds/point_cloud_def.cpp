/*
 * Implements the point-cloud definitions, the entities that refer to them, and the registration of
 * their classes. A definition saves a file name and finds out about the file only when first
 * asked: the getters call EnsureChecked, which runs Load once and keeps path, point count and
 * error in members that const methods may change. Changing the name discards the check, while load
 * and unload override it. Entities hold just the id of their definition; the way back from
 * definition to entities runs through its persistent reactors.
 */
#include "host/pointclouds/point_cloud_def.h"

#include <memory>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dwg_filer.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/pointclouds/point_cloud_entity.h"
#include "host/pointclouds/point_cloud_file.h"
#include "host/util/path.h"

namespace Korv::PointClouds {
namespace {

constexpr const wchar_t* kAppName = L"KORV_POINTCLOUDS";

// The class of that name, registered as a module registers its classes
// when it is not registered (yet, or again).
KrRxClass* ClassNamed(const wchar_t* name, const wchar_t* parent, KrRxPseudoConstructor constructor,
                      const wchar_t* dxfName) {
  // The class is looked up on each call instead of being kept in a static, because DeleteClasses
  // can remove it and a kept pointer would then dangle.
  if (KrRxClass* const known = krrxFindKrRxClass(name)) return known;
  return newKrRxClass(name, parent, 0, 0, 0, constructor, dxfName, kAppName);
}

// Null and objects of another class give null. The result is not const even for a const object, so
// callers must keep to the mode in which they opened it.
template <typename T>
T* CastTo(KrRxObject const* object) {
  return object != nullptr && object->isKindOf(T::desc()) ? const_cast<T*>(static_cast<T const*>(object)) : nullptr;
}

// The variable exists for its initializer, which registers the classes during static
// initialization.
[[maybe_unused]] bool const registeredOnLoad = [] {
  RegisterClasses();
  return true;
}();

}  // namespace

// Asking for a descriptor registers the class when it is missing, so calling this again does no
// harm.
void RegisterClasses() {
  KrDbPointCloudDef::desc();
  KrDbPointCloudDefEx::desc();
  KrDbPointCloud::desc();
  KrDbPointCloudEx::desc();
}

// Names that are not registered are skipped. The removal lasts only until someone calls desc(),
// directly or through cast() on an object, as that registers the class again.
void DeleteClasses() {
  for (const wchar_t* const name : {L"KrDbPointCloud", L"KrDbPointCloudEx", L"KrDbPointCloudDef", L"KrDbPointCloudDefEx"}) {
    if (KrRxClass* const cls = krrxFindKrRxClass(name)) deleteKrRxClass(cls);
  }
}

// Gives a null id when there is no database, or when the key is missing and create is false.
KrDbObjectId NamedDictionary(KrDbDatabase* database, const wchar_t* key, bool create) {
  if (database == nullptr) return {};
  KrDbDictionary* named = nullptr;
  if (database->getNamedObjectsDictionary(named, KrDb::kForRead) != eOk) return {};
  KrDbObjectId id;
  // The dictionary is opened for reading and upgraded only to add a missing key, so a plain lookup
  // does not open it for writing.
  if (named->getAt(key, id) != eOk && create && named->upgradeOpen() == eOk) {
    auto dictionary = std::make_unique<KrDbDictionary>();
    // Ownership passes to the drawing only if setAt succeeds; otherwise the smart pointer frees
    // the new dictionary.
    if (named->setAt(key, dictionary.get(), id) == eOk) dictionary.release()->close();
  }
  named->close();
  return id;
}

DefinitionBase::~DefinitionBase() = default;

const wchar_t* DefinitionBase::sourceFileName() const {
  assertReadEnabled();
  return source_.c_str();
}

ErrorStatus DefinitionBase::setSourceFileName(const wchar_t* file) {
  assertWriteEnabled();
  source_ = file != nullptr ? file : L"";
  // What was found belongs to the old file. Nothing is read here: the next query checks the new
  // name, and a definition the user unloaded stays unloaded.
  checked_ = false;
  loaded_ = false;
  active_.clear();
  return eOk;
}

const wchar_t* DefinitionBase::activeFileName() const {
  assertReadEnabled();
  EnsureChecked();
  return active_.c_str();
}

ErrorStatus DefinitionBase::load() {
  assertWriteEnabled();
  // The mark is cleared even if loading then fails, so the file is tried again when the drawing is
  // next opened.
  keptUnloaded_ = false;
  return Load();
}

ErrorStatus DefinitionBase::unload() {
  assertWriteEnabled();
  // This has to come before the assignments below: on an unchecked definition it runs Load, which
  // would otherwise set loaded_ and points_ again later. It also fills in the active path, which
  // an unloaded definition still reports.
  EnsureChecked();
  keptUnloaded_ = true;
  loaded_ = false;
  points_ = 0;
  return eOk;
}

bool DefinitionBase::isLoaded() const {
  assertReadEnabled();
  EnsureChecked();
  return loaded_;
}

// Unlike the other getters this starts no check; it gives the text of the most recent load, so ask
// after loading.
std::wstring const& DefinitionBase::loadError() const {
  assertReadEnabled();
  return error_;
}

std::uint64_t DefinitionBase::pointCount() const {
  assertReadEnabled();
  EnsureChecked();
  return points_;
}

// Being a reactor is not enough to count: the entity must also name this definition, as it may
// have been pointed at another one since.
int DefinitionBase::entityCount() const {
  assertReadEnabled();
  KrRxClass const* const entityClass = EntityClass();
  int count = 0;
  for (KrDbObjectId const id : persistentReactors()) {
    if (id.isErased() || id.objectClass() == nullptr || !id.objectClass()->isDerivedFrom(entityClass)) continue;
    KrDbObject const* const entity = Db::ObjectTable::Find(id);
    if (entity == nullptr) continue;
    KrDbObjectId shown;
    // The table hands out the object without opening it, while the id getters assert read access,
    // so access is granted just for this call. At most one of the casts succeeds.
    Db::ObjectAccess::WithReadAccess(*entity, [&] {
      if (auto const* const first = KrDbPointCloud::cast(entity)) shown = first->pointCloudDefId();
      if (auto const* const second = KrDbPointCloudEx::cast(entity)) shown = second->pointCloudDefExId();
    });
    if (shown == objectId()) ++count;
  }
  return count;
}

void DefinitionBase::EnsureChecked() const {
  // Without a database there is no drawing folder to start from, so the definition stays unchecked
  // and is looked at once it is in a drawing.
  if (checked_ || database() == nullptr) return;
  if (!keptUnloaded_) {
    Load();
    return;
  }
  checked_ = true;
  // For a definition the user unloaded only the path is taken; the point count and status of this
  // result are dropped, so it still reports itself as not loaded.
  active_ = LoadPointCloudFile(source_, Util::Path::GetDirectoryName(database()->fileName())).path;
}

ErrorStatus DefinitionBase::Load() const {
  std::wstring const folder = database() != nullptr ? Util::Path::GetDirectoryName(database()->fileName()) : L"";
  CloudLoad const load = LoadPointCloudFile(source_, folder);
  // Set on failure too, so that a missing or bad file is not read again at every query; load() or
  // a new file name starts another attempt.
  checked_ = true;
  active_ = load.path;
  error_ = load.message;
  loaded_ = load.status == eOk;
  points_ = loaded_ ? load.pointCount : 0;
  return load.status;
}

// Drawing files keep the name and whether the user unloaded it; undo and
// copies also what the host found.
ErrorStatus DefinitionBase::dwgInFields(KrDbDwgFiler* filer) {
  // The fields are read in exactly the order in which dwgOutFields writes them, and both must
  // branch on the same filer type. A field added to one has to be added to the other at the same
  // place.
  if (ErrorStatus const status = KrDbObject::dwgInFields(filer); status != eOk) return status;
  filer->readWideString(&source_);
  filer->readBool(&keptUnloaded_);
  if (filer->filerType() == KrDb::kFileFiler) {
    // The file on disk may have changed since the drawing was saved, so the first query looks at
    // it afresh.
    checked_ = loaded_ = false;
    active_.clear();
    error_.clear();
    points_ = 0;
  } else {
    // Other filers restore the findings themselves: undoing an unload brings back the loaded state
    // and the point count without reading the file.
    filer->readBool(&checked_);
    filer->readBool(&loaded_);
    filer->readWideString(&active_);
    filer->readWideString(&error_);
    std::int64_t points = 0;
    filer->readInt64(&points);
    points_ = static_cast<std::uint64_t>(points);
  }
  return filer->filerStatus();
}

ErrorStatus DefinitionBase::dwgOutFields(KrDbDwgFiler* filer) const {
  if (ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != eOk) return status;
  filer->writeWideString(source_);
  filer->writeBool(keptUnloaded_);
  if (filer->filerType() != KrDb::kFileFiler) {
    filer->writeBool(checked_);
    filer->writeBool(loaded_);
    filer->writeWideString(active_);
    filer->writeWideString(error_);
    // The filer has signed 64-bit integers; the cast here and the one on reading cancel each other
    // out.
    filer->writeInt64(static_cast<std::int64_t>(points_));
  }
  return filer->filerStatus();
}

}  // namespace Korv::PointClouds

using Korv::PointClouds::CastTo;
using Korv::PointClouds::ClassNamed;

// Defines the three class functions for one class. The class name is also turned into the
// registered name, so KrDbPointCloudDef registers as that same text, which DeleteClasses has to
// list identically.
#define KORV_POINTCLOUD_CLASS(ClassName, Parent, DxfName)                                                \
  KrRxClass* ClassName::desc() {                                                                         \
    return ClassNamed(L## #ClassName, L## #Parent, &Korv::Rx::Construct<ClassName>, DxfName);            \
  }                                                                                                      \
  ClassName* ClassName::cast(KrRxObject const* object) { return CastTo<ClassName>(object); }             \
  KrRxClass* ClassName::isA() const { return desc(); }

// The definitions are registered directly under KrDbObject, as DefinitionBase has no descriptor of
// its own. Code that accepts either generation therefore uses dynamic_cast to DefinitionBase.
KORV_POINTCLOUD_CLASS(KrDbPointCloudDef, KrDbObject, L"POINTCLOUDDEF")
KORV_POINTCLOUD_CLASS(KrDbPointCloudDefEx, KrDbObject, L"POINTCLOUDDEFEX")
KORV_POINTCLOUD_CLASS(KrDbPointCloud, KrDbEntity, L"POINTCLOUD")
KORV_POINTCLOUD_CLASS(KrDbPointCloudEx, KrDbEntity, L"POINTCLOUDEX")

KrDbPointCloudDef::~KrDbPointCloudDef() = default;
KrDbPointCloudDefEx::~KrDbPointCloudDefEx() = default;

// Only looks: a drawing without the dictionary gives a null id and is left unchanged.
KrDbObjectId KrDbPointCloudDef::pointCloudDictionary(KrDbDatabase* database) {
  return Korv::PointClouds::NamedDictionary(database, kDictionaryKey, false);
}
KrDbObjectId KrDbPointCloudDef::createPointCloudDictionary(KrDbDatabase* database) {
  return Korv::PointClouds::NamedDictionary(database, kDictionaryKey, true);
}
// Decides which reactors entityCount considers, so each generation counts just its own kind of
// entity.
KrRxClass* KrDbPointCloudDef::EntityClass() const { return KrDbPointCloud::desc(); }

KrDbObjectId KrDbPointCloudDefEx::pointCloudExDictionary(KrDbDatabase* database) {
  return Korv::PointClouds::NamedDictionary(database, kDictionaryKey, false);
}
KrDbObjectId KrDbPointCloudDefEx::createPointCloudExDictionary(KrDbDatabase* database) {
  return Korv::PointClouds::NamedDictionary(database, kDictionaryKey, true);
}
KrRxClass* KrDbPointCloudDefEx::EntityClass() const { return KrDbPointCloudEx::desc(); }

KrDbPointCloud::~KrDbPointCloud() = default;
KrDbPointCloudEx::~KrDbPointCloudEx() = default;

KrDbObjectId KrDbPointCloud::pointCloudDefId() const {
  assertReadEnabled();
  return definition_;
}
// Stores the id and nothing more. The definition finds its entities through its reactors, so an
// entity linked by this call alone is not counted or detached with it.
Korv::ErrorStatus KrDbPointCloud::setPointCloudDefId(KrDbObjectId definition) {
  assertWriteEnabled();
  definition_ = definition;
  return Korv::eOk;
}
KrDbObjectId KrDbPointCloudEx::pointCloudDefExId() const {
  assertReadEnabled();
  return definition_;
}
Korv::ErrorStatus KrDbPointCloudEx::setPointCloudDefExId(KrDbObjectId definition) {
  assertWriteEnabled();
  definition_ = definition;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbPointCloud::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
  // The reference is read for each filer type, unlike a definition's findings, because it is part
  // of the drawing and must survive saving as well as undo.
  filer->readObjectId(&definition_);
  return filer->filerStatus();
}
Korv::ErrorStatus KrDbPointCloud::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeObjectId(definition_);
  return filer->filerStatus();
}
Korv::ErrorStatus KrDbPointCloudEx::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
  filer->readObjectId(&definition_);
  return filer->filerStatus();
}
// Same layout as the first generation's entity: the base class's fields first, then the
// definition's id, which the reader expects in that order.
Korv::ErrorStatus KrDbPointCloudEx::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeObjectId(definition_);
  return filer->filerStatus();
}
