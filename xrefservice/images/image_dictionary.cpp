/*
 * Finds, opens, lists and renames entries of a drawing's image dictionary. The work starts from
 * the dictionary id that KrDbRasterImageDef gives for a database, where a null id means there is
 * none: the reading functions report that, while SetName creates the dictionary. Get hands out an
 * open object, which NameAt wraps so that it is closed again.
 */
#include "xrefservice/images/image_dictionary.h"

#include <memory>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/host_buffer.h"
#include "host/images/raster_image_def.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil::ImageDictionary {

using Detail::ScopedOpen;

bool Exists(const KrDbDatabase* database) { return !KrDbRasterImageDef::imageDictionary(database).isNull(); }

KrDbDictionary* Get(const KrDbDatabase* database) {
  KrDbObjectId const id = KrDbRasterImageDef::imageDictionary(database);
  if (id.isNull()) return nullptr;
  KrDbDictionary* dictionary = nullptr;
  return krdbOpenObject(dictionary, id, KrDb::kForRead) == Korv::eOk ? dictionary : nullptr;
}

std::wstring NameAt(const KrDbObjectId& id) {
  // The database comes from the id itself, so definitions in attached drawings are named without
  // the caller saying which drawing they are in.
  KrDbDictionary* const opened = Get(id.database());
  if (opened == nullptr) return {};
  // Takes over the dictionary that is already open, so each return below closes it.
  ScopedOpen<KrDbDictionary> const dictionary = ScopedOpen<KrDbDictionary>::Adopt(Korv::eOk, opened);
  std::wstring key;
  if (dictionary->nameAt(id, key) != Korv::eOk) return {};
  // The host hands names out in buffers of its own.
  std::unique_ptr<wchar_t, void (*)(void*) noexcept> const buffer(krutNewString(key.c_str()), &krutDelBuffer);
  return buffer ? std::wstring(buffer.get()) : std::wstring();
}

bool SetName(std::wstring oldName, std::wstring newName) {
  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  KrDbDatabase* const working = services != nullptr ? services->workingDatabase() : nullptr;
  if (working == nullptr) return false;
  KrDbObjectId id = KrDbRasterImageDef::imageDictionary(working);
  if (id.isNull() && KrDbRasterImageDef::createImageDictionary(working, id) != Korv::eOk) return false;
  // Unlike ScopedOpen, this can reach a dictionary that a command's transaction already holds
  // open.
  ObjectPointer<KrDbDictionary> const dictionary(id, KrDb::kForWrite);
  if (!dictionary.hasObject()) return false;
  return dictionary->setName(oldName.c_str(), newName.c_str()) == Korv::eOk;
}

Korv::ErrorStatus getDefinitions(const KrDbDatabase* database, std::vector<Attachment::FileData>& records) {
  records.clear();
  KrDbObjectId const id = KrDbRasterImageDef::imageDictionary(database);
  if (id.isNull()) return Korv::eNullObjectId;
  ScopedOpen<KrDbDictionary> const dictionary(id, KrDb::kForRead);
  if (!dictionary) return dictionary.status();
  // Declared after the dictionary and so destroyed before it closes.
  std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary->newIterator());
  for (; !entries->done(); entries->next()) {
    ScopedOpen<KrDbObject> const entry(entries->objectId(), KrDb::kForRead);
    // One unreadable entry does not fail the listing, so eOk does not promise a record for each
    // entry.
    if (!entry) continue;
    records.emplace_back(Attachment::FileIdentifier(entry->objectId(), Attachment::FileType::RasterImage));
  }
  return Korv::eOk;
}

}  // namespace ZdxUtil::ImageDictionary
