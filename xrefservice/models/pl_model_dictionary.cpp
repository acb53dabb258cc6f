/*
 * Finds, reads, lists and renames the entries of the dictionary in which a drawing keeps its model
 * definitions. Get and SetName reach it through MadeDictionaryId, and NameAt goes through Get, so
 * these three can write to the drawing even when the caller only wants to look something up.
 * getDefinitions asks the factory for the id itself and leaves a drawing without the dictionary as
 * it was.
 */
#include "xrefservice/models/pl_model_dictionary.h"

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/models/pellano_model_def_factory.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/records/file_data.h"

namespace ZdxUtil::PLModelDictionary {
namespace {

// The dictionary's id, the dictionary made first when missing; null when
// it cannot be made.
KrDbObjectId MadeDictionaryId(KrDbDatabase* database) {
  KrDbObjectId id = PellanoModelDefFactory::getDefinitionDictionaryId(database);
  if (!id.isNull()) return id;
  if (PellanoModelDefFactory::createDefinitionDictionary(database) != Korv::eOk) return KrDbObjectId();
  // The id is asked for a second time because the create call hands back only a status.
  return PellanoModelDefFactory::getDefinitionDictionaryId(database);
}

}  // namespace

KrDbDictionary* Get(KrDbDatabase* database) {
  KrDbObjectId const id = MadeDictionaryId(database);
  if (id.isNull()) return nullptr;
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, id, KrDb::kForRead) != Korv::eOk) return nullptr;
  return dictionary;
}

std::wstring NameAt(KrDbObjectId const& id) {
  KrDbDatabase* const database = id.database();
  if (database == nullptr) return {};
  KrDbDictionary* const dictionary = Get(database);
  if (dictionary == nullptr) return {};
  std::wstring key;
  // A failed look-up may leave anything in the key, so it is cleared to keep the promise of an
  // empty answer.
  if (dictionary->nameAt(id, key) != Korv::eOk) key.clear();
  // Get left the dictionary open, so it is closed here whether or not the key was found; the key
  // is a string of its own and outlives the close.
  dictionary->close();
  return key;
}

bool SetName(std::wstring const& oldName, std::wstring const& newName) {
  // The factory's choice of drawing, not the caller's: a null database.
  KrDbObjectId const id = MadeDictionaryId(nullptr);
  if (id.isNull()) return false;
  ObjectPointer<KrDbDictionary> const dictionary(id, KrDb::kForWrite);
  if (!dictionary.hasObject()) return false;
  std::wstring const from = oldName;
  std::wstring const to = newName;
  return dictionary->setName(from.c_str(), to.c_str()) == Korv::eOk;
}

Korv::ErrorStatus getDefinitions(KrDbDatabase* database, std::vector<Attachment::FileData>& records) {
  records.clear();
  KrDbObjectId const id = PellanoModelDefFactory::getDefinitionDictionaryId(database);
  if (id.isNull()) return Korv::eNullObjectId;
  KrDbDictionary* dictionary = nullptr;
  if (Korv::ErrorStatus const status = krdbOpenObject(dictionary, id, KrDb::kForRead); status != Korv::eOk) {
    return status;
  }
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    // An erased definition can still have its entry in the dictionary; it is passed over, so the
    // list can be shorter than the dictionary.
    if (entry.id.isErased()) continue;
    Attachment::FileData record(entry.id);
    record.SetFileType(Attachment::FileType::PLModel);
    records.push_back(std::move(record));
  }
  dictionary->close();
  return Korv::eOk;
}

}  // namespace ZdxUtil::PLModelDictionary
