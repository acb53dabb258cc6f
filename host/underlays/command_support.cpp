/*
 * Shared steps for commands that work with definitions kept in dictionaries and the entities that
 * show them. A command can turn typed names into definition ids, find a free key, add an entity
 * tied to its definition, or erase a definition with its entities. Objects are opened by id for a
 * short stretch and closed again before the helper returns, on the failure paths too.
 */
#include "host/underlays/command_support.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "host/app/command_answers.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/util/order.h"

namespace Korv::Underlays::Commands {

using App::Commands::Print;

KrDbDatabase* CurrentDatabase() {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  return document != nullptr ? document->database() : nullptr;
}

// Strips spaces and tabs only. For " ab " the first kept index is 1 and the last is 2, so the
// length is 2 - 1 + 1 = 2.
std::wstring Trimmed(std::wstring const& text) {
  std::size_t const first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The keyword list is set up just before the prompt it applies to. `answer` changes only on
// kEdNormal, while the text is freed on every path; freeing null does nothing.
int AskKeyword(const wchar_t* prompt, const wchar_t* keywords, std::wstring& answer) {
  kredInitGet(kInitGetNoNull, keywords);
  wchar_t* text = nullptr;
  int const result = kredGetKword(prompt, &text);
  if (result == kEdNormal) answer = text;
  std::free(text);
  return result;
}

// Names are matched without regard to case, and "*" takes every entry. The first name without a
// match prints a message and answers false, with earlier matches still in `ids`, so use the lists
// only when the answer is true.
bool NamedDefinitions(std::vector<KrDbObjectId> const& dictionaries, std::wstring const& list, const wchar_t* kind,
                      std::vector<KrDbObjectId>& ids, std::vector<std::wstring>& names) {
  ids.clear();
  names.clear();
  std::vector<KrDbDictionary::Entry> entries;
  for (KrDbObjectId const dictionaryId : dictionaries) {
    KrDbDictionary* dictionary = nullptr;
    if (dictionaryId.isNull() || krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != eOk) continue;
    // Copied out so that the dictionary can be closed before the matching starts.
    entries.insert(entries.end(), dictionary->entries().begin(), dictionary->entries().end());
    dictionary->close();
  }
  // Dropped before matching, so that neither a name nor "*" can pick an erased definition.
  std::erase_if(entries, [](KrDbDictionary::Entry const& entry) { return entry.id.isErased(); });
  std::size_t at = 0;
  // For "A,B" (size 3), `at` goes 0, 2, then 4, which ends the loop. Empty pieces, as in "A,,B",
  // are skipped.
  while (at <= list.size()) {
    std::size_t const comma = list.find(L',', at);
    std::wstring const name = Trimmed(list.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at));
    at = comma == std::wstring::npos ? list.size() + 1 : comma + 1;
    if (name.empty()) continue;
    bool found = false;
    for (KrDbDictionary::Entry const& entry : entries) {
      if (name != L"*" && Util::Order(entry.key, name, Util::kOrdinalOrder, Util::kIgnoreCase) != 0) continue;
      found = true;
      // `found` is set before this check, so a name given twice, as in "A,A", counts as matched
      // but is listed once.
      if (std::find(ids.begin(), ids.end(), entry.id) != ids.end()) continue;
      ids.push_back(entry.id);
      names.push_back(entry.key);
    }
    if (!found) {
      Print(name == L"*" ? std::wstring(L"The drawing has no ") + kind + L"." : L"No " + std::wstring(kind) + L" named " + name + L".");
      return false;
    }
  }
  if (ids.empty()) Print(std::wstring(L"No ") + kind + L" named.");
  return !ids.empty();
}

// Counts up from 2: with "Plan" and "Plan (2)" taken, the answer is "Plan (3)". When the
// dictionary cannot be opened, `base` comes back unchecked. Nothing is reserved, so the key is
// free only until another entry takes it.
std::wstring UniqueKey(KrDbObjectId dictionaryId, std::wstring const& base) {
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != eOk) return base;
  std::wstring key = base;
  for (int n = 2; dictionary->has(key.c_str()); ++n) key = base + L" (" + std::to_wstring(n) + L")";
  dictionary->close();
  return key;
}

// Takes ownership of `entity` at once: if model space cannot be opened or the append fails, the
// entity is deleted here and the caller must not touch it again.
ErrorStatus AppendShowing(KrDbDatabase& drawing, KrDbEntity* entity, KrDbObjectId definition) {
  std::unique_ptr<KrDbEntity> owned(entity);
  KrDbBlockTableRecord* space = nullptr;
  if (ErrorStatus const status = krdbOpenObject(space, drawing.modelSpaceId(), KrDb::kForWrite); status != eOk) {
    return status;
  }
  KrDbObjectId id;
  ErrorStatus status = space->appendKrDbEntity(id, owned.get());
  space->close();
  if (status != eOk) return status;
  // The database owns the entity after the append, so it is released and closed, not deleted. A
  // later failure is returned with the entity already in model space.
  owned.release()->close();
  KrDbObject* shown = nullptr;
  status = krdbOpenObject(shown, definition, KrDb::kForWrite);
  if (status != eOk) return status;
  // Records the entity's id on the definition, which has to be open for write for that.
  status = shown->addPersistentReactor(id);
  shown->close();
  return status;
}

// Entities go first, then the definition they show. An entity that cannot be opened for write is
// skipped and does not stop the rest.
void EraseWithEntities(KrDbObjectId definition, std::vector<KrDbObjectId> const& entities) {
  for (KrDbObjectId const id : entities) {
    KrDbObject* entity = nullptr;
    if (krdbOpenObject(entity, id, KrDb::kForWrite) != eOk) continue;
    entity->erase();
    entity->close();
  }
  KrDbObject* object = nullptr;
  if (krdbOpenObject(object, definition, KrDb::kForWrite) != eOk) return;
  object->erase();
  object->close();
}

}  // namespace Korv::Underlays::Commands
