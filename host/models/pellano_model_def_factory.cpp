/*
 * Finds or makes the dictionary of model definitions in a drawing's named-objects dictionary. Both
 * calls first settle which drawing is meant, and creation asks the lookup before it opens anything
 * for write, so a drawing that has the dictionary is left untouched.
 */
#include "host/models/pellano_model_def_factory.h"

#include <memory>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"

namespace {

KrDbDatabase* Chosen(KrDbDatabase* database) {
  if (database != nullptr) return database;
  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  return services != nullptr ? services->workingDatabase() : nullptr;
}

}  // namespace

KrDbObjectId PellanoModelDefFactory::getDefinitionDictionaryId(KrDbDatabase* database) {
  KrDbDatabase* const drawing = Chosen(database);
  KrDbObjectId id;
  if (drawing == nullptr) return id;
  KrDbDictionary* named = nullptr;
  if (drawing->getNamedObjectsDictionary(named, KrDb::kForRead) != Korv::eOk) return id;
  // An erased entry counts as none: the null id lets createDefinitionDictionary go on and replace
  // it.
  if (named->getAt(kDictionaryKey, id) != Korv::eOk || id.isErased()) id = KrDbObjectId();
  named->close();
  return id;
}

Korv::ErrorStatus PellanoModelDefFactory::createDefinitionDictionary(KrDbDatabase* database) {
  KrDbDatabase* const drawing = Chosen(database);
  if (drawing == nullptr) return Korv::eNoDatabase;
  if (!getDefinitionDictionaryId(drawing).isNull()) return Korv::eOk;
  KrDbDictionary* named = nullptr;
  if (Korv::ErrorStatus const status = drawing->getNamedObjectsDictionary(named, KrDb::kForWrite);
      status != Korv::eOk) {
    return status;
  }
  auto dictionary = std::make_unique<KrDbDictionary>();
  KrDbObjectId id;
  // An erased dictionary under the key is replaced.
  Korv::ErrorStatus const status = named->setAt(kDictionaryKey, dictionary.get(), id);
  // Ownership passes to the drawing only when setAt succeeds; on failure the unique_ptr still
  // holds the new dictionary and deletes it.
  if (status == Korv::eOk) dictionary.release()->close();
  named->close();
  return status;
}
