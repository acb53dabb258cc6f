/*
 * Copies a raster image definition into plain fields and later writes the marked edits back to the
 * drawing. An update fills the fields and derives a status from the loaded state and the saved
 * file; the setters change fields and set bits; processChanges reads those bits to decide what to
 * open and in which order to act. The status field is shared: update stores what is, setStatus
 * stores what is wanted, and the numbers overlap, so 2 is both loaded and reload. The change bit
 * tells the two apart for unload and reload.
 */
#include "xrefservice/infolists/image_info.h"

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/images/ism_utils.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil {

namespace {

using Detail::ScopedOpen;

// What looking at the saved file decided.
enum class FileCheck { kFound, kNotFound, kUndecided };

// A definition that ISMUtils opened, closed on every path.
struct OpenedDefinition {
  // May hold null when the open fails, so users check the pointer. Copying is ruled out because
  // two copies would close the same object twice.
  explicit OpenedDefinition(KrDbObjectId id) : definition(ISMUtils::openRasterDef(id, KrDb::kForWrite)) {}
  OpenedDefinition(OpenedDefinition const&) = delete;
  OpenedDefinition& operator=(OpenedDefinition const&) = delete;
  ~OpenedDefinition() {
    if (definition != nullptr) definition->close();
  }
  KrDbRasterImageDef* definition;
};

// Renames the image's key in its drawing's image dictionary, making the
// dictionary first when the drawing has none.
bool Rename(KrDbObjectId definitionId, std::wstring const& oldName, std::wstring const& newName) {
  // The drawing is taken from the definition's id, so an image of an attached drawing is renamed
  // in that drawing's dictionary.
  KrDbDatabase* const database = definitionId.database();
  KrDbObjectId dictionaryId = KrDbRasterImageDef::imageDictionary(database);
  if (dictionaryId.isNull()) {
    KrDbDatabase* const working = krdbHostApplicationServices()->workingDatabase();
    if (KrDbRasterImageDef::createImageDictionary(working, dictionaryId) != Korv::eOk) return false;
  }
  ScopedOpen<KrDbDictionary> const dictionary(dictionaryId, KrDb::kForWrite);
  if (!dictionary) return false;
  return dictionary->setName(oldName.c_str(), newName.c_str()) == Korv::eOk;
}

}  // namespace

void ImageInfo::clear() {
  // The assignment below resets every field, so the previous name is moved aside first and put
  // back after.
  std::wstring previous = std::move(previousName_);
  *this = ImageInfo();
  previousName_ = std::move(previous);
}

bool ImageInfo::update(const KrDbRasterImageDef* definition, const std::wstring& name, long xrefIndex,
                       bool resetChanges, bool skipFileCheck) {
  // Cleared before the early return, so a failed update leaves the old fields in place but marked
  // not valid.
  isValid_ = false;
  if (definition == nullptr || definition->sourceFileName() == nullptr) return false;
  // Has to come before name_ is overwritten. On a fresh object the previous name is therefore
  // empty after the first update.
  previousName_ = name_;
  name_ = name;
  xrefIndex_ = static_cast<std::int32_t>(xrefIndex);
  if (resetChanges) changeFields_ = 0;

  id_ = definition->objectId();
  savedPath_ = definition->sourceFileName();
  activePath_ = definition->activeFileName() != nullptr ? definition->activeFileName() : L"";
  fileType_ = definition->fileType() != nullptr ? definition->fileType() : L"";
  // The call also writes isLocked_ through its argument.
  entityCount_ = definition->entityCount(&isLocked_);
  size_ = definition->size();
  organization_ = definition->organization();
  colorDepth_ = definition->colorDepth();
  baseUnits_ = definition->resolutionUnits();

  // Millimetres per pixel times pixels gives the size in millimetres. An image of 4 x 3 pixels at
  // 0.5 mm is 2 x 1.5 mm; with a unit factor of 0.1 it becomes 0.2 x 0.15. Without a unit it stays
  // in millimetres.
  KrGeVector2d const perPixel = definition->resolutionMMPerPixel();
  baseUnitSize_ = {perPixel.x * size_.x, perPixel.y * size_.y};
  if (baseUnits_ != KrDbRasterImageDef::kNone) {
    double const factor = ISMUtils::convertUnits(KrDbRasterImageDef::kMillimeter, baseUnits_);
    baseUnitSize_ = {baseUnitSize_.x * factor, baseUnitSize_.y * factor};
  }

  fileSize_ = 0;
  // Stays undecided when the check is skipped, and also when the file exists but the definition
  // has no file type.
  FileCheck check = FileCheck::kUndecided;
  if (!skipFileCheck) {
    if (!KrUt::GetFileStatus(savedPath_, fileStatus_)) {
      check = FileCheck::kNotFound;
    } else if (!fileType_.empty()) {
      check = FileCheck::kFound;
    }
  }
  // The file's size is what the caller shows; a file larger than 4 GiB
  // shows its lower 32 bits, as the field has always held.
  if (check == FileCheck::kFound) fileSize_ = static_cast<std::int32_t>(fileStatus_.size & 0xffffffffu);

  // A loaded image counts as loaded whatever the file check said, even if its file has since gone.
  if (definition->isLoaded()) {
    status_ = kLoaded;
  } else {
    status_ = check == FileCheck::kNotFound    ? kNotLoadedFileNotFound
              : check == FileCheck::kUndecided ? kNotLoadedUnchecked
                                               : kNotLoadedFileFound;
  }
  isValid_ = true;
  return true;
}

// A failed step turns the result false but does not stop the later ones; only a definition that
// does not open ends the work early.
bool ImageInfo::processChanges() const {
  bool result = true;
  if (changeFields_ == 0) return true;
  if ((changeFields_ & kNameChanged) != 0) {
    result = Rename(id_, previousName_, name_);
    // Returns before the definition is opened, so a rename alone works while someone else holds it
    // open.
    if (changeFields_ == kNameChanged) return result;
  }
  OpenedDefinition const opened(id_);
  KrDbRasterImageDef* const definition = opened.definition;
  if (definition == nullptr) return false;
  // Update gives -1 to 2, so 3 can only come from setStatus. The erase stands before result in the
  // condition so that it runs even after a failed rename.
  if (status_ == kWantDetach) {
    return definition->erase(true) == Korv::eOk && result;
  }
  if ((changeFields_ & (kSavedPathChanged | kActivePathChanged)) != 0) {
    // The loaded state is read before the unload, since it decides whether to load again. Loading
    // after both names are set makes the image come from the new file.
    bool const wasLoaded = definition->isLoaded();
    if (wasLoaded && definition->unload(true) != Korv::eOk) result = false;
    if ((changeFields_ & kSavedPathChanged) != 0 && definition->setSourceFileName(savedPath_.c_str()) != Korv::eOk) {
      result = false;
    }
    if ((changeFields_ & kActivePathChanged) != 0 &&
        definition->setActiveFileName(activePath_.c_str()) != Korv::eOk) {
      result = false;
    }
    if (wasLoaded && definition->load() != Korv::eOk) result = false;
  }
  if ((changeFields_ & kStatusChanged) != 0) {
    if (status_ == kWantReload) {
      // The image may already be unloaded, so only the load decides whether the reload succeeded.
      definition->unload(true);
      if (definition->load() != Korv::eOk) result = false;
    } else if (status_ == kWantUnload) {
      if (definition->unload(true) != Korv::eOk) result = false;
    }
  }
  // The entities that show the image follow the definition's new state.
  definition->updateEntities();
  return result;
}

void ImageInfo::setName(const std::wstring& name, bool markChanged) {
  previousName_ = name_;
  name_ = name;
  if (markChanged) changeFields_ |= kNameChanged;
}

// Without markChanged only the snapshot changes, and processChanges does not write the path to the
// definition.
void ImageInfo::setSavedPath(const std::wstring& path, bool markChanged) {
  savedPath_ = path;
  if (markChanged) changeFields_ |= kSavedPathChanged;
}

void ImageInfo::setActivePath(const std::wstring& path, bool markChanged) {
  activePath_ = path;
  if (markChanged) changeFields_ |= kActivePathChanged;
}

void ImageInfo::setStatus(int status, bool markChanged) {
  // The unsigned comparison refuses both ends at once: -1 becomes a huge number and is above 3
  // just as 4 is.
  if (static_cast<unsigned>(status) > static_cast<unsigned>(kWantDetach)) return;
  status_ = status;
  if (markChanged) changeFields_ |= kStatusChanged;
}

}  // namespace ZdxUtil
