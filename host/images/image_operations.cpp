/*
 * Makes, finds and changes a drawing's images through database objects: definitions kept by name
 * in the image dictionary, and entities in model space that point at them. PlaceImage links both
 * ways by adding the entity to its definition's persistent reactors, and DetachImage walks that
 * list to find what to erase. Callers pass and get object ids; the functions open what they need
 * and close it again before they answer.
 */
#include "host/images/image_operations.h"

#include <memory>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/images/raster_image.h"
#include "host/images/raster_image_def.h"
#include "host/util/path.h"

namespace Korv::Images {

// Cuts at the last dot: scans/site.v2.tif gives site.v2. A name without a dot, or with its only
// dot in front such as .png, stays whole.
std::wstring DefaultImageName(std::wstring const& path) {
  std::wstring const file = Util::Path::GetFileName(path);
  std::size_t const dot = file.rfind(L'.');
  return dot == std::wstring::npos || dot == 0 ? file : file.substr(0, dot);
}

// Answers eOk once the definition is in the dictionary. What load() answers is not passed on, so a
// caller that needs the file loaded has to look at the definition.
ErrorStatus DefineImage(KrDbDatabase& database, std::wstring const& name, std::wstring const& sourcePath,
                        KrDbObjectId& id) {
  if (name.empty()) return eInvalidKey;
  KrDbObjectId dictionaryId;
  if (ErrorStatus const status = KrDbRasterImageDef::createImageDictionary(&database, dictionaryId); status != eOk) {
    return status;
  }
  KrDbDictionary* dictionary = nullptr;
  if (ErrorStatus const status = krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite); status != eOk) return status;
  // The entry of a detached (erased) image may be taken again.
  KrDbObjectId taken;
  if (dictionary->getAt(name.c_str(), taken) == eOk) {
    KrDbObject* object = nullptr;
    ErrorStatus const open = krdbOpenObject(object, taken, KrDb::kForRead);
    if (open == eOk) object->close();
    // Any answer but eWasErased means the name is still in use, even when the object could not be
    // opened for another reason.
    if (open != eWasErased) {
      dictionary->close();
      return eDuplicateKey;
    }
  }
  // Named before it is added, so that whoever watches the database sees
  // the definition's file when it arrives.
  auto definition = std::make_unique<KrDbRasterImageDef>();
  definition->setSourceFileName(sourcePath.c_str());
  // The unique_ptr still owns the definition during setAt, so a failure deletes it on return;
  // release() comes only after the database has taken it over.
  ErrorStatus const status = dictionary->setAt(name.c_str(), definition.get(), id);
  dictionary->close();
  if (status != eOk) return status;
  KrDbRasterImageDef* const added = definition.release();
  added->load();
  added->close();
  return eOk;
}

KrDbObjectId FindImage(KrDbDatabase const& database, std::wstring const& name) {
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, KrDbRasterImageDef::imageDictionary(&database), KrDb::kForRead) != eOk) return {};
  KrDbObjectId id;
  // Gives a null id for a missing name, whatever getAt left in id.
  if (dictionary->getAt(name.c_str(), id) != eOk) id = KrDbObjectId();
  dictionary->close();
  return id;
}

ErrorStatus PlaceImage(KrDbDatabase& database, KrDbObjectId definition, KrDbObjectId& entity) {
  // The definition stays closed while the entity is appended: whoever
  // watches the database reads it then.
  {
    KrDbRasterImageDef* def = nullptr;
    if (ErrorStatus const status = krdbOpenObject(def, definition, KrDb::kForRead); status != eOk) return status;
    def->close();
  }
  KrDbBlockTableRecord* space = nullptr;
  ErrorStatus status = krdbOpenObject(space, database.modelSpaceId(), KrDb::kForWrite);
  if (status != eOk) return status;
  auto image = std::make_unique<KrDbRasterImage>();
  image->setImageDefId(definition);
  status = space->appendKrDbEntity(entity, image.get());
  space->close();
  if (status != eOk) return status;
  KrDbRasterImage* const appended = image.release();
  appended->close();
  KrDbRasterImageDef* def = nullptr;
  status = krdbOpenObject(def, definition, KrDb::kForWrite);
  if (status == eOk) {
    // DetachImage finds entities through this list, so an entity that could not be added is erased
    // again below.
    status = def->addPersistentReactor(entity);
    def->close();
  }
  if (status != eOk) {
    // Nothing is left of a failed place.
    KrDbRasterImage* left = nullptr;
    if (krdbOpenObject(left, entity, KrDb::kForWrite) == eOk) {
      left->erase();
      left->close();
    }
  }
  return status;
}

ErrorStatus DetachImage(KrDbObjectId definition) {
  KrDbRasterImageDef* def = nullptr;
  if (ErrorStatus const status = krdbOpenObject(def, definition, KrDb::kForWrite); status != eOk) return status;
  ErrorStatus status = eOk;
  for (KrDbObjectId const id : def->persistentReactors()) {
    KrDbRasterImage* image = nullptr;
    // A reactor that is no image, or an image already erased, fails to open and is passed over.
    if (krdbOpenObject(image, id, KrDb::kForWrite) != eOk) continue;
    image->erase();
    image->close();
  }
  if (def->isLoaded()) def->unload();
  status = def->erase();
  def->close();
  return status;
}

ErrorStatus UnloadImage(KrDbObjectId definition) {
  KrDbRasterImageDef* def = nullptr;
  if (ErrorStatus const status = krdbOpenObject(def, definition, KrDb::kForWrite); status != eOk) return status;
  ErrorStatus const status = def->unload();
  def->close();
  return status;
}

ErrorStatus ReloadImage(KrDbObjectId definition) {
  KrDbRasterImageDef* def = nullptr;
  if (ErrorStatus const status = krdbOpenObject(def, definition, KrDb::kForWrite); status != eOk) return status;
  // Unloaded and loaded in two steps, each a change of its own that
  // whoever watches the definition sees.
  if (def->isLoaded()) {
    def->unload();
    def->close();
    // close() gave the pointer up, so the definition has to be opened again; on failure nothing is
    // left to close.
    if (ErrorStatus const status = krdbOpenObject(def, definition, KrDb::kForWrite); status != eOk) return status;
  }
  ErrorStatus const status = def->load();
  def->close();
  return status;
}

ErrorStatus RepathImage(KrDbObjectId definition, std::wstring const& sourcePath) {
  KrDbRasterImageDef* def = nullptr;
  if (ErrorStatus const status = krdbOpenObject(def, definition, KrDb::kForWrite); status != eOk) return status;
  // One opening covers the whole change, unlike ReloadImage. The old file is unloaded before the
  // name changes, and the new name stays even if load() fails.
  if (def->isLoaded()) def->unload();
  def->setSourceFileName(sourcePath.c_str());
  def->setActiveFileName(L"");
  ErrorStatus const status = def->load();
  def->close();
  return status;
}

}  // namespace Korv::Images
