/*
 * Finds and reads the image file behind a definition and keeps what its header told. Reading a
 * definition from a drawing file only sets pending_; the first query that needs the file then runs
 * Load through LoadIfPending, which is why the loaded state is mutable and const queries can
 * change it. An explicit load or unload settles a pending load first. The user's wish
 * (wantLoaded_) is kept apart from the outcome (loaded_), so a file that is missing today is still
 * wanted when the drawing is saved.
 */
#include "host/images/raster_image_def.h"

#include <sys/stat.h>

#include <optional>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dwg_filer.h"
#include "host/db/layer_table_record.h"
#include "host/db/object_table.h"
#include "host/images/image_status.h"
#include "host/images/raster_image.h"
#include "host/platform/path_mapping.h"
#include "host/util/path.h"
#include "host/xref/first_search_place.h"
#include "host/xref/reference_set.h"

using Korv::Db::ObjectTable;

KORV_RX_DEFINE_MEMBERS(KrDbRasterImageDef, KrDbObject, 0, 0, Korv::Rx::Construct<KrDbRasterImageDef>,
                       L"KORVIMAGEDEF")

KrDbRasterImageDef::~KrDbRasterImageDef() = default;

namespace {

// The default stands for a file that cannot be asked about; its size of -1 matches no real file.
struct FileStamp {
  std::int64_t time = 0;
  std::int64_t size = -1;
};

// Joins seconds and nanoseconds just as ReadImageFileHeader does (2 s and 5 ns give 2000000005);
// if the two differed, imageModified would report unchanged files as changed.
FileStamp StampOf(std::string const& native) {
  struct stat info {};
  if (native.empty() || ::stat(native.c_str(), &info) != 0) return {};
  return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_size)};
}

// The folder a definition's relative names are taken against.
std::wstring Folder(KrDbDatabase const* database) {
  return database != nullptr ? Util::Path::GetDirectoryName(database->fileName()) : L"";
}

Korv::Xref::FoundFile Search(std::wstring const& source, KrDbDatabase const* database) {
  return Korv::Xref::FindReferenceFile(source, Folder(database));
}

}  // namespace

KrDbObjectId KrDbRasterImageDef::imageDictionary(KrDbDatabase const* database) {
  if (database == nullptr) return {};
  auto* const named = KrDbDictionary::cast(ObjectTable::Find(database->namedObjectsDictionaryId()));
  if (named == nullptr) return {};
  KrDbObjectId id;
  // Asked also while someone has the dictionary open (for write, say).
  if (named->isOpen()) {
    // The dictionary is already open, so it is asked through the pointer instead of being opened a
    // second time.
    if (named->getAt(kDictionaryKey, id) != Korv::eOk) return {};
  } else {
    KrDbDictionary* opened = nullptr;
    if (krdbOpenObject(opened, named->objectId(), KrDb::kForRead) != Korv::eOk) return {};
    Korv::ErrorStatus const found = opened->getAt(kDictionaryKey, id);
    opened->close();
    if (found != Korv::eOk) return {};
  }
  auto const* const dictionary = KrDbDictionary::cast(ObjectTable::Find(id));
  // The key may lead to an erased dictionary. That counts as none, so createImageDictionary makes
  // a new one.
  return dictionary != nullptr && !dictionary->isErased() ? id : KrDbObjectId();
}

Korv::ErrorStatus KrDbRasterImageDef::createImageDictionary(KrDbDatabase* database, KrDbObjectId& id) {
  if (database == nullptr) return Korv::eNullObjectPointer;
  id = imageDictionary(database);
  if (!id.isNull()) return Korv::eOk;
  // Opened for write only once the dictionary is known to be missing, so a repeated call changes
  // nothing.
  KrDbDictionary* named = nullptr;
  if (Korv::ErrorStatus const status = database->getNamedObjectsDictionary(named, KrDb::kForWrite);
      status != Korv::eOk) {
    return status;
  }
  auto* const dictionary = new KrDbDictionary;
  Korv::ErrorStatus const status = named->setAt(kDictionaryKey, dictionary, id);
  if (status == Korv::eOk) {
    // After a successful setAt the dictionary belongs to the drawing and is only closed; after a
    // failed one it is still owned here and must be deleted.
    dictionary->close();
  } else {
    delete dictionary;
  }
  named->close();
  return status;
}

Korv::ErrorStatus KrDbRasterImageDef::setSourceFileName(const wchar_t* name) {
  assertWriteEnabled();
  // Only the name changes here: what was loaded from the old file stays until the next load.
  source_ = name != nullptr ? name : L"";
  return Korv::eOk;
}

const wchar_t* KrDbRasterImageDef::sourceFileName() const {
  assertReadEnabled();
  return source_.c_str();
}

Korv::ErrorStatus KrDbRasterImageDef::setActiveFileName(const wchar_t* name) {
  assertWriteEnabled();
  // A load still pending would later replace active_ with the path it finds, so it runs before the
  // new name goes in.
  LoadIfPending();
  active_ = name != nullptr ? name : L"";
  return Korv::eOk;
}

const wchar_t* KrDbRasterImageDef::activeFileName() const {
  assertReadEnabled();
  LoadIfPending();
  // Points into active_, so the pointer must not be kept across a load or a change of the name.
  return active_.c_str();
}

Korv::ErrorStatus KrDbRasterImageDef::load() {
  assertWriteEnabled();
  // Cleared so that the next query does not load the file a second time.
  pending_ = false;
  wantLoaded_ = true;
  return Load();
}

Korv::ErrorStatus KrDbRasterImageDef::Load() const {
  // Dropped first, so that each early return below leaves the definition unloaded with its reason
  // in loadStatus_.
  loaded_ = false;
  if (source_.empty() && active_.empty()) return loadStatus_ = Korv::Images::eImageNoFileName;
  Korv::Images::ImageHeader header;
  Korv::Images::ImageFileStamp stamp;
  std::wstring foundPath;
  std::wstring const& name = source_.empty() ? active_ : source_;
  std::optional<Korv::Xref::OpenReferenceFile> opened = Korv::Xref::OpenAtFirstSearchPlace(name, Folder(database()));
  if (opened) {
    // Where the search would find it: read from that open.
    foundPath = opened->path();
    // Release hands over the descriptor, which the reader closes on success and failure alike. The
    // stamp comes from the status of that same open, so it describes the file that was read.
    Korv::ErrorStatus const status =
        Korv::Images::ReadImageFileHeader(opened->Release(), opened->status(), header, stamp);
    // A file that opens at the first place but fails to read ends the load; the other places are
    // not tried.
    if (status != Korv::eOk) return loadStatus_ = status;
  } else {
    Korv::Xref::FoundFile found = Search(name, database());
    // When the source name leads nowhere, the place where the file was last found is tried.
    if (!found.found && !active_.empty() && active_ != source_) found = Search(active_, database());
    if (!found.found) return loadStatus_ = Korv::Images::eImageFileNotFound;
    if (Korv::ErrorStatus const status = Korv::Images::ReadImageFileHeader(found.native, header, stamp);
        status != Korv::eOk) {
      return loadStatus_ = status;
    }
    foundPath = std::move(found.path);
  }
  // Reached only on success: a failed load keeps the header, active name and stamp of the last
  // good one, and changes just loaded_ and loadStatus_.
  header_ = std::move(header);
  active_ = std::move(foundPath);
  loadedFileTime_ = stamp.modified;
  loadedFileSize_ = stamp.size;
  loaded_ = true;
  return loadStatus_ = Korv::eOk;
}

Korv::ErrorStatus KrDbRasterImageDef::unload(bool modifyDatabase) {
  assertWriteEnabled(true, modifyDatabase);
  // Otherwise the next query would load the image that was just unloaded.
  pending_ = false;
  wantLoaded_ = false;
  loaded_ = false;
  // Being unloaded by choice is no failure. The header stays, so size() and the like still answer.
  loadStatus_ = Korv::eOk;
  return Korv::eOk;
}

void KrDbRasterImageDef::LoadIfPending() const {
  if (!pending_) return;
  // Cleared before loading, so a failed load is not tried again at each query; its status is kept
  // instead.
  pending_ = false;
  Load();
}

bool KrDbRasterImageDef::isLoaded() const {
  assertReadEnabled();
  LoadIfPending();
  return loaded_;
}

Korv::ErrorStatus KrDbRasterImageDef::loadStatus() const {
  assertReadEnabled();
  LoadIfPending();
  return loadStatus_;
}

const wchar_t* KrDbRasterImageDef::fileType() const {
  assertReadEnabled();
  LoadIfPending();
  return header_.fileType.c_str();
}

KrGeVector2d KrDbRasterImageDef::size() const {
  assertReadEnabled();
  LoadIfPending();
  return {static_cast<double>(header_.width), static_cast<double>(header_.height)};
}

std::int32_t KrDbRasterImageDef::colorDepth() const {
  assertReadEnabled();
  LoadIfPending();
  return header_.colorDepth;
}

KrGiImageOrg KrDbRasterImageDef::organization() const {
  assertReadEnabled();
  LoadIfPending();
  return header_.organization;
}

KrGeVector2d KrDbRasterImageDef::resolutionMMPerPixel() const {
  assertReadEnabled();
  LoadIfPending();
  using Korv::Images::ResolutionUnit;
  // Without a unit or a positive resolution both ways there is nothing to divide by.
  if (header_.xResolution <= 0 || header_.yResolution <= 0 || header_.resolutionUnit == ResolutionUnit::kNone) {
    return {1, 1};
  }
  double const mmPerUnit = header_.resolutionUnit == ResolutionUnit::kInch ? 25.4 : 10.0;
  // 300 pixels per inch give 25.4 / 300, about 0.085 mm; 100 per centimetre give 10 / 100 = 0.1
  // mm.
  return {mmPerUnit / header_.xResolution, mmPerUnit / header_.yResolution};
}

KrDbRasterImageDef::Units KrDbRasterImageDef::resolutionUnits() const {
  assertReadEnabled();
  return units_;
}

Korv::ErrorStatus KrDbRasterImageDef::setResolutionUnits(Units units) {
  if (units < kNone || units > kMils) return Korv::eInvalidInput;
  assertWriteEnabled();
  units_ = units;
  return Korv::eOk;
}

int KrDbRasterImageDef::entityCount(bool* locked) const {
  assertReadEnabled();
  int count = 0;
  bool anyLocked = false;
  for (KrDbObjectId const id : persistentReactors()) {
    // Looked up without opening, so entities that are open elsewhere are counted too. Reactors
    // that are not images are passed over.
    auto const* const image = KrDbRasterImage::cast(ObjectTable::Find(id));
    if (image == nullptr || image->isErased()) continue;
    ++count;
    if (auto const* const layer = KrDbLayerTableRecord::cast(ObjectTable::Find(image->layerId()))) {
      anyLocked = anyLocked || layer->isLocked();
    }
  }
  if (locked != nullptr) *locked = anyLocked;
  return count;
}

bool KrDbRasterImageDef::imageModified() const {
  assertReadEnabled();
  LoadIfPending();
  // Without a loaded file there is no stamp to compare with.
  if (!loaded_) return false;
  FileStamp const now = StampOf(Korv::Platform::ToNativePath(active_).value_or(""));
  // A file that has since vanished gives the default stamp, whose size of -1 differs, so it counts
  // as modified.
  return now.time != loadedFileTime_ || now.size != loadedFileSize_;
}

std::wstring KrDbRasterImageDef::searchForActivePath() const {
  assertReadEnabled();
  LoadIfPending();
  // The same order of names as in Load, but the result is only returned: active_ and the load
  // status are not set from it.
  Korv::Xref::FoundFile found = Search(source_.empty() ? active_ : source_, database());
  if (!found.found && !active_.empty()) found = Search(active_, database());
  return found.found ? found.path : std::wstring();
}

void KrDbRasterImageDef::updateEntities() {
  assertReadEnabled();
  for (KrDbObjectId const id : persistentReactors()) {
    KrDbRasterImage* image = nullptr;
    // Reactors of another class and entities that cannot be opened now are skipped, so one of them
    // does not stop the rest.
    if (krdbOpenObject(image, id, KrDb::kForWrite) != Korv::eOk) continue;
    image->assertWriteEnabled(false, true);
    image->close();
  }
}

// A drawing file keeps what the user chose (names, unit, whether the image
// is to be loaded: a file missing today is looked for again next time);
// the undo and copy filers keep the whole state, so that undo gives back
// exactly what was there without reading the file again.
Korv::ErrorStatus KrDbRasterImageDef::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  assertWriteEnabled(false, false);
  // Everything is read into locals and moved into the members only after the filer's status and
  // the unit have passed, so a failed read does not leave a half-changed definition.
  std::wstring source;
  std::wstring active;
  std::int32_t units = 0;
  bool loaded = false;
  filer->readWideString(&source);
  filer->readWideString(&active);
  filer->readInt32(&units);
  filer->readBool(&loaded);
  Korv::Images::ImageHeader header;
  std::int32_t status = 0;
  std::int32_t organization = 0;
  std::int32_t resolutionUnit = 0;
  std::int64_t time = 0;
  std::int64_t size = 0;
  bool pendingLoad = false;
  bool wasLoaded = false;
  // Must match the test in dwgOutFields: the fields below exist only in what the other filers
  // wrote, and reading them from a drawing file would take in data that belongs to something else.
  bool const whole = filer->filerType() != KrDb::kFileFiler;
  if (whole) {
    filer->readInt32(&status);
    filer->readWideString(&header.fileType);
    filer->readInt32(&header.width);
    filer->readInt32(&header.height);
    filer->readInt32(&header.colorDepth);
    filer->readInt32(&organization);
    filer->readDouble(&header.xResolution);
    filer->readDouble(&header.yResolution);
    filer->readInt32(&resolutionUnit);
    filer->readInt64(&time);
    filer->readInt64(&size);
    filer->readBool(&pendingLoad);
    filer->readBool(&wasLoaded);
  }
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  // Checked before the cast, so units_ holds only values from kNone to kMils.
  if (units < kNone || units > kMils) {
    filer->setFilerStatus(Korv::eInvalidInput);
    return filer->filerStatus();
  }
  source_ = std::move(source);
  active_ = std::move(active);
  units_ = static_cast<Units>(units);
  wantLoaded_ = loaded;
  if (whole) {
    header.organization = static_cast<KrGiImageOrg>(organization);
    header.resolutionUnit = static_cast<Korv::Images::ResolutionUnit>(resolutionUnit);
    header_ = std::move(header);
    loaded_ = wasLoaded;
    loadStatus_ = static_cast<Korv::ErrorStatus>(status);
    loadedFileTime_ = time;
    loadedFileSize_ = size;
    pending_ = pendingLoad;
  } else {
    header_ = {};
    loaded_ = false;
    loadStatus_ = Korv::eOk;
    // An image the user unloaded stays so, without a search for its file; any other is loaded at
    // the first query that needs it.
    pending_ = loaded;
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrDbRasterImageDef::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  assertReadEnabled();
  // The order and types here are the format: a change must be made in dwgInFields at the same
  // place.
  filer->writeWideString(source_);
  filer->writeWideString(active_);
  filer->writeInt32(units_);
  // The wish is written, not loaded_: a definition whose file was missing is saved as wanted and
  // looked for again on the next opening.
  filer->writeBool(wantLoaded_);
  if (filer->filerType() != KrDb::kFileFiler) {
    filer->writeInt32(loadStatus_);
    filer->writeWideString(header_.fileType);
    filer->writeInt32(header_.width);
    filer->writeInt32(header_.height);
    filer->writeInt32(header_.colorDepth);
    filer->writeInt32(header_.organization);
    filer->writeDouble(header_.xResolution);
    filer->writeDouble(header_.yResolution);
    filer->writeInt32(static_cast<std::int32_t>(header_.resolutionUnit));
    filer->writeInt64(loadedFileTime_);
    filer->writeInt64(loadedFileSize_);
    // Written as it stands, without running the load, so a copy of a definition that is still
    // pending is pending too.
    filer->writeBool(pending_);
    filer->writeBool(loaded_);
  }
  return filer->filerStatus();
}
