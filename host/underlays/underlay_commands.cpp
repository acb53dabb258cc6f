/*
 * Carries out the attach and manage commands of three underlay kinds with one shared body each,
 * driven by a Kind record that holds what differs. Attach finds the file, reuses or makes a
 * definition, and appends a reference that shows it. Manage turns a list of names into definitions
 * and detaches, unloads or reloads them. Both forget the remembered path answers first, so that
 * later checks ask the disk again. A static object at the end registers the commands.
 */
#include "host/underlays/underlay_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/input.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/underlays/attached_file.h"
#include "host/underlays/command_support.h"
#include "host/underlays/path_access_list.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"
#include "host/underlays/underlay_status.h"
#include "host/util/order.h"
#include "host/util/path.h"

namespace Korv::Underlays {
namespace {

using App::Commands::Ask;
using App::Commands::Print;
using namespace Commands;

// What tells the three kinds apart in their commands.
struct Kind {
  const wchar_t* name;       // "PDF"
  // A function and not the descriptor itself, so that the descriptor is fetched when a command
  // runs and not while statics are being initialised.
  KrRxClass* (*definitionClass)();
  const wchar_t* itemWord;   // "page"
  const wchar_t* defaultItem;  // null: the file's first item
};

Kind const kPdf{L"PDF", &KrDbPdfDefinition::desc, L"page number", L"1"};
// The null default makes Attach open the file to learn its first sheet's name.
Kind const kDwf{L"DWF", &KrDbDwfDefinition::desc, L"sheet name", nullptr};
Kind const kDgn{L"DGN", &KrDbDgnDefinition::desc, L"model name", L"Default"};

// Serves file names and items alike, so two files whose names differ only in case count as one.
bool SameText(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// The definition of that file (as saved) and item, or null.
KrDbObjectId ExistingDefinition(KrDbObjectId dictionaryId, std::wstring const& file, std::wstring const& item) {
  KrDbDictionary* dictionary = nullptr;
  // A null id, or a dictionary that does not open, means there is nothing to reuse; it is not
  // reported as a failure.
  if (dictionaryId.isNull() || krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != eOk) return {};
  KrDbObjectId found;
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    KrDbUnderlayDefinition* definition = nullptr;
    if (krdbOpenObject(definition, entry.id, KrDb::kForRead) != eOk) continue;
    KrString source;
    definition->getSourceFileName(source);
    // The name is compared as saved, not as resolved, so one file attached by its bare name and
    // again by its full path gets two definitions.
    bool const same = SameText(source.str(), file) && SameText(definition->getItemName(), item);
    definition->close();
    if (same) {
      found = entry.id;
      break;
    }
  }
  dictionary->close();
  return found;
}

// A new definition under a new key, loaded; its id, or a failure printed.
ErrorStatus NewDefinition(KrDbDatabase& drawing, Kind const& kind, std::wstring const& file, std::wstring const& item,
                          KrDbObjectId& id) {
  KrDbObjectId const dictionaryId = DefinitionDictionaryId(drawing, kind.definitionClass(), true);
  std::wstring const base = Util::Path::GetFileNameWithoutExtension(file);
  // Page 2 of consultant.pdf gives "consultant-2"; a plain DWF file without an item gives the bare
  // file name. UniqueKey is handed only the id, so it is called before the dictionary is opened
  // for write here.
  std::wstring const key = UniqueKey(dictionaryId, item.empty() ? base : base + L"-" + item);
  KrDbDictionary* dictionary = nullptr;
  if (ErrorStatus const status = krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite); status != eOk) {
    Print(L"Cannot change the " + std::wstring(kind.name) + L" dictionary.");
    return status;
  }
  // Owned here until setAt succeeds, so each earlier return deletes it.
  std::unique_ptr<KrDbUnderlayDefinition> definition(
      static_cast<KrDbUnderlayDefinition*>(kind.definitionClass()->create()));
  definition->setSourceFileName(file.c_str());
  definition->setItemName(item.c_str());
  ErrorStatus status = dictionary->setAt(key.c_str(), definition.get(), id);
  dictionary->close();
  if (status != eOk) {
    Print(L"Cannot add " + key + L".");
    return status;
  }
  // The drawing owns the object from here on, and it is still open, so it is closed and not
  // deleted. That holds when the load fails as well: the new entry then stays until the host rolls
  // the failed command back.
  KrDbUnderlayDefinition* const added = definition.release();
  status = added->load(nullptr);
  if (status != eOk) Print(added->loadError());
  added->close();
  return status;
}

int Attach(Kind const& kind) {
  std::wstring file;
  std::wstring const filePrompt = L"Enter name of " + std::wstring(kind.name) + L" file to attach: ";
  if (int const r = Ask(filePrompt.c_str(), file); r != kEdNormal) return r;
  std::wstring item;
  std::wstring const itemPrompt = L"Enter " + std::wstring(kind.itemWord) + L" <" +
                                  (kind.defaultItem != nullptr ? kind.defaultItem : L"first") + L">: ";
  // Both answers are read before either is checked, so a script's item is consumed even when the
  // file name turns out to be empty.
  if (int const r = Ask(itemPrompt.c_str(), item); r != kEdNormal) return r;
  file = Trimmed(file);
  item = Trimmed(item);
  if (file.empty()) {
    Print(L"A file name is needed.");
    return kEdError;
  }
  KrDbDatabase& drawing = *CurrentDatabase();
  KrPathAccessList::getCache()->clear();
  // The drawing's folder is handed over so that a bare name can be found beside the drawing. The
  // result's native path is used for reading and its host path for the message, while the
  // definition keeps the name as typed.
  FileLookup const found = FindAttachedFile(file, Util::Path::GetDirectoryName(drawing.fileName()));
  if (found.status != eOk) {
    Print(found.message);
    return kEdError;
  }
  if (item.empty() && kind.defaultItem != nullptr) item = kind.defaultItem;
  if (item.empty()) {
    // The first sheet of a package; a plain DWF file names none.
    UnderlayItems const sheets = ReadDwfSheets(found.native);
    // Only a kind with a null default comes here with an empty item, which is DWF alone; another
    // such kind would need its own reader. A failed read is not reported at this point and just
    // leaves the item empty.
    if (!sheets.items.empty()) item = sheets.items.front();
  }

  KrDbObjectId const dictionaryId = DefinitionDictionaryId(drawing, kind.definitionClass(), false);
  KrDbObjectId definition = ExistingDefinition(dictionaryId, file, item);
  if (definition.isNull()) {
    if (NewDefinition(drawing, kind, file, item, definition) != eOk) return kEdError;
  }
  auto* const reference = static_cast<KrDbUnderlayReference*>(ReferenceClassFor(kind.definitionClass())->create());
  reference->setDefinitionId(definition);
  // AppendShowing takes the reference over and deletes it on failure, so neither path frees it
  // here.
  if (ErrorStatus const status = AppendShowing(drawing, reference, definition); status != eOk) {
    Print(L"Cannot add the underlay (status " + std::to_wstring(static_cast<int>(status)) + L").");
    return kEdError;
  }
  Print(L"Attached " + std::wstring(kind.name) + L" underlay " + found.path + (item.empty() ? L"" : L", " + item) + L".");
  return kEdNormal;
}

void Detach(std::vector<KrDbObjectId> const& ids) {
  for (KrDbObjectId const id : ids) {
    KrDbObjectIdArray entities;
    KrDbUnderlayDefinition* definition = nullptr;
    // The entities are collected while the definition is open, and it is closed before
    // EraseWithEntities works on it by id. A definition that does not open leaves the list empty,
    // and erasing it is still tried.
    if (krdbOpenObject(definition, id, KrDb::kForRead) == eOk) {
      Tellwick::Korvan::Core::Xrefs::Utils::getUnderlayEntities(definition, entities);
      definition->close();
    }
    EraseWithEntities(id, std::vector<KrDbObjectId>(entities.begin(), entities.end()));
  }
}

// Unloads, or reloads (unload first when loaded); prints each outcome.
void ReloadOrUnload(std::vector<KrDbObjectId> const& ids, std::vector<std::wstring> const& names, bool reload) {
  // The two vectors run in parallel. Trouble with one definition is printed and the loop goes on,
  // so the command ends normally even when some could not be reloaded.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    KrDbUnderlayDefinition* definition = nullptr;
    if (ErrorStatus const status = krdbOpenObject(definition, ids[i], KrDb::kForWrite); status != eOk) {
      Print(names[i] + L": cannot be changed (status " + std::to_wstring(static_cast<int>(status)) + L").");
      continue;
    }
    if (!reload) {
      definition->unload();
      Print(names[i] + L": unloaded.");
    } else {
      // A loaded underlay is unloaded and loaded in two steps, each a
      // change of its own that whoever watches the definition sees.
      if (definition->isLoaded()) {
        definition->unload();
        definition->close();
        if (krdbOpenObject(definition, ids[i], KrDb::kForWrite) != eOk) {
          Print(names[i] + L": unloaded, cannot be loaded again.");
          // The definition was closed just above and did not open again, so there is nothing to
          // close before going on.
          continue;
        }
      }
      ErrorStatus const status = definition->load(nullptr);
      // loadError() is read while the definition is still open. After a failed load the definition
      // stays unloaded.
      Print(status == eOk ? names[i] + L": loaded." : names[i] + L": " + definition->loadError());
    }
    definition->close();
  }
}

int Manage(Kind const& kind) {
  std::wstring option;
  if (int const r = AskKeyword(L"Enter an option [Detach/Unload/Reload]: ", L"Detach Unload Reload", option);
      r != kEdNormal) {
    return r;
  }
  std::wstring names;
  std::wstring const prompt = L"Enter " + std::wstring(kind.name) + L" underlay name(s) to " +
                              (option == L"Detach" ? L"detach" : option == L"Unload" ? L"unload" : L"reload") + L": ";
  if (int const r = Ask(prompt.c_str(), names); r != kEdNormal) return r;
  KrDbDatabase& drawing = *CurrentDatabase();
  std::vector<KrDbObjectId> ids;
  std::vector<std::wstring> keys;
  std::wstring const what = std::wstring(kind.name) + L" underlays";
  // All names are resolved before anything changes, so one wrong name in a list leaves the other
  // definitions untouched.
  if (!NamedDefinitions({DefinitionDictionaryId(drawing, kind.definitionClass(), false)}, names, what.c_str(), ids,
                        keys)) {
    return kEdError;
  }
  KrPathAccessList::getCache()->clear();
  if (option == L"Detach") {
    Detach(ids);
    // The keys were copied out beforehand, so they can still be printed once the definitions are
    // erased.
    for (std::wstring const& key : keys) Print(L"Detached " + key + L".");
  } else {
    ReloadOrUnload(ids, keys, option == L"Reload");
  }
  return kEdNormal;
}

}  // namespace

void AddUnderlayCommands(KrEdCommandStack& stack) {
  // The attach and the manage command of a kind share one Kind record, so their prompts, classes
  // and defaults cannot drift apart.
  stack.addCommand(L"KORV", L"PDFATTACH", L"PDFATTACH", 0, KrEdCommand::Body([] { return Attach(kPdf); }));
  stack.addCommand(L"KORV", L"DWFATTACH", L"DWFATTACH", 0, KrEdCommand::Body([] { return Attach(kDwf); }));
  stack.addCommand(L"KORV", L"DGNATTACH", L"DGNATTACH", 0, KrEdCommand::Body([] { return Attach(kDgn); }));
  stack.addCommand(L"KORV", L"-PDF", L"-PDF", 0, KrEdCommand::Body([] { return Manage(kPdf); }));
  stack.addCommand(L"KORV", L"-DWF", L"-DWF", 0, KrEdCommand::Body([] { return Manage(kDwf); }));
  stack.addCommand(L"KORV", L"-DGN", L"-DGN", 0, KrEdCommand::Body([] { return Manage(kDgn); }));
}

namespace {
// Constructed when the library's statics are initialised, with the function that adds the
// commands; no code here calls that function directly.
App::CommandSetRegistration const registration{&AddUnderlayCommands};
}  // namespace

}  // namespace Korv::Underlays
