/*
 * Two commands, one attaching model files to the current drawing and one detaching them, with the
 * static registration that puts them in the command set. Both take their answers, find the drawing
 * and make sure the model classes are registered before they open anything for write. Attaching
 * looks the name up through Models, makes a definition with AddDefinition when the name is free,
 * and ends in AddReference. Detaching matches names against the same list, then erases what
 * ReferencesOf finds before each definition. The helpers pass object ids between them, not open
 * objects.
 */
#include "host/models/model_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/symbol_table_record.h"
#include "host/models/model_status.h"
#include "host/models/pellano_model.h"
#include "host/models/pellano_model_def.h"
#include "host/models/pellano_model_def_factory.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"

namespace Korv::Models {
namespace {

using App::Commands::Ask;
using App::Commands::Print;

// Null when there is no manager or no current document; the commands then answer kEdError without
// printing a line.
KrDbDatabase* CurrentDatabase() {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  return document != nullptr ? document->database() : nullptr;
}

// Serves model names and file paths alike, so "MODELS\OFFICE.PLD" equals "models\office.pld". Only
// the text is compared: a relative and a full path to one file count as different.
bool SameText(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// Prints the reason itself, so a caller has only to return kEdError.
bool ClassesReady() {
  if (DemandLoadModelClasses()) return true;
  Print(L"Model-review models need the module " + std::wstring(kModelModuleName) + L", which cannot be loaded.");
  return false;
}

// The dictionary's entries: name and id.
std::vector<std::pair<std::wstring, KrDbObjectId>> Models(KrDbDatabase& drawing) {
  std::vector<std::pair<std::wstring, KrDbObjectId>> entries;
  KrDbDictionary* dictionary = nullptr;
  // A dictionary that does not open gives an empty list, not an error: attaching then treats the
  // name as free, and detaching finds no such model.
  if (krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(&drawing), KrDb::kForRead) !=
      eOk) {
    return entries;
  }
  // Names and ids are copied out so that the dictionary is closed again before a caller opens a
  // definition or reopens the dictionary for write.
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) entries.emplace_back(entry.key, entry.id);
  dictionary->close();
  return entries;
}

// Every model reference of the drawing that shows `definition`, in every
// block (erased ones left out).
std::vector<KrDbObjectId> ReferencesOf(KrDbDatabase& drawing, KrDbObjectId definition) {
  std::vector<KrDbObjectId> found;
  KrDbBlockTable* table = nullptr;
  if (drawing.getBlockTable(table, KrDb::kForRead) != eOk) return found;
  std::vector<KrDbObjectId> const blocks = table->recordIds();
  table->close();
  for (KrDbObjectId const blockId : blocks) {
    KrDbBlockTableRecord* block = nullptr;
    if (krdbOpenObject(block, blockId, KrDb::kForRead) != eOk) continue;
    std::vector<KrDbObjectId> const entities = block->entityIds();
    block->close();
    for (KrDbObjectId const id : entities) {
      KrDbPellanoModel* reference = nullptr;
      // The typed open is also the filter: an entity that does not open as a KrDbPellanoModel is
      // passed over.
      if (krdbOpenObject(reference, id, KrDb::kForRead) != eOk) continue;
      if (reference->getDefinitionId() == definition) found.push_back(id);
      reference->close();
    }
  }
  return found;
}

bool AddReference(KrDbDatabase& drawing, KrDbObjectId definition) {
  // Owned here until the drawing takes it, so each early return and a failed append delete the new
  // reference.
  std::unique_ptr<KrRxObject> made(KrDbPellanoModel::desc()->create());
  KrDbPellanoModel* const reference = KrDbPellanoModel::cast(made.get());
  if (reference == nullptr) return false;
  reference->setDefinitionId(definition);
  KrDbBlockTableRecord* space = nullptr;
  if (krdbOpenObject(space, drawing.modelSpaceId(), KrDb::kForWrite) != eOk) return false;
  ErrorStatus const status = space->appendKrDbEntity(reference);
  // Once appended, the reference belongs to the drawing: it is released from the pointer, then
  // closed, as it is still open after the append.
  if (status == eOk) {
    made.release();
    reference->close();
  }
  space->close();
  return status == eOk;
}

// Adds and loads a definition under `name`: its id, or null with the reason printed.
KrDbObjectId AddDefinition(KrDbDatabase& drawing, std::wstring const& name, std::wstring const& path) {
  // Runs for each new definition, not just the drawing's first, so eOk has to cover a dictionary
  // that is already there.
  if (PellanoModelDefFactory::createDefinitionDictionary(&drawing) != eOk) {
    Print(L"Cannot make the drawing's model dictionary.");
    return {};
  }
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(&drawing), KrDb::kForWrite) !=
      eOk) {
    Print(L"Cannot change the drawing's model dictionary.");
    return {};
  }
  std::unique_ptr<KrRxObject> made(KrDbPellanoModelDef::desc()->create());
  KrDbPellanoModelDef* const definition = KrDbPellanoModelDef::cast(made.get());
  KrDbObjectId id;
  // A definition that could not be made takes the same path as a refused setAt: the dictionary is
  // closed, then the status printed.
  ErrorStatus status = definition != nullptr ? eOk : eModelModuleMissing;
  // Named before it is added, so that whoever watches the drawing sees the
  // definition's file when it arrives.
  if (status == eOk) definition->setSourceFileName(path.c_str());
  if (status == eOk) status = dictionary->setAt(name.c_str(), definition, id);
  dictionary->close();
  if (status != eOk) {
    Print(L"\"" + name + L"\" cannot name a model (status " + std::to_wstring(static_cast<int>(status)) + L").");
    return {};
  }
  // The dictionary has taken the definition, so the pointer must not delete it; the object stays
  // open for the load below.
  made.release();
  ErrorStatus const loaded = definition->load();
  // Read before close(), after which the pointer may no longer be used.
  std::wstring const where = definition->activeFileName();
  definition->close();
  // The definition is already in the dictionary here and is not taken out. The null id makes
  // CmdModelAttach fail with kEdError, and the drawing is expected to be left as it was by that
  // failure.
  if (loaded != eOk) {
    Print(L"Cannot attach " + (where.empty() ? path : where) + L": " + DescribeModelStatus(loaded) + L".");
    return {};
  }
  return id;
}

int CmdModelAttach() {
  std::wstring path;
  if (int const r = Ask(L"Enter name of model file to attach: ", path); r != kEdNormal) return r;
  path = Util::Trim(path);
  // For "models\office.pld" this offers "office", which an empty answer accepts.
  std::wstring const fallback = Util::Path::GetFileNameWithoutExtension(path);
  std::wstring name;
  std::wstring const prompt = L"Enter model name <" + fallback + L">: ";
  if (int const r = Ask(prompt.c_str(), name); r != kEdNormal) return r;
  name = Util::Trim(name);
  if (name.empty()) name = fallback;

  KrDbDatabase* const drawing = CurrentDatabase();
  if (drawing == nullptr) return kEdError;
  if (path.empty()) {
    Print(L"A file name is needed.");
    return kEdError;
  }
  // Looks at the extension alone; whether the content fits it comes out when the definition loads.
  if (!ModelFileKindOf(path)) {
    Print(path + L" is no model-review file (.PLD or .PLC).");
    return kEdError;
  }
  // Names stand in display names after a drawing's block name and '|', so
  // they follow the rules of block names and hold no bar.
  if (!KrDbSymbolTableRecord::IsValidName(name) || name.find(L'|') != std::wstring::npos) {
    Print(L"\"" + name + L"\" cannot name a model.");
    return kEdError;
  }
  // Comes after the checks on the text, so a mistyped answer does not load the module.
  if (!ClassesReady()) return kEdError;

  // Stays null while the name is free; an entry of that name for the same file fills it in.
  KrDbObjectId definition;
  for (auto const& [key, id] : Models(*drawing)) {
    if (!SameText(key, name)) continue;
    KrDbPellanoModelDef* existing = nullptr;
    if (krdbOpenObject(existing, id, KrDb::kForRead) == eOk) {
      if (SameText(existing->sourceFileName(), path)) definition = id;
      existing->close();
    }
    // Still null means that the name is taken by another file, or that its definition did not
    // open; both refuse the command.
    if (definition.isNull()) {
      Print(L"Model " + key + L" already exists for another file.");
      return kEdError;
    }
  }
  bool const reused = !definition.isNull();
  if (!reused) definition = AddDefinition(*drawing, name, path);
  if (definition.isNull()) return kEdError;
  if (!AddReference(*drawing, definition)) {
    Print(L"Cannot add a reference of model " + name + L".");
    return kEdError;
  }
  Print((reused ? L"Added a reference of model " : L"Attached model ") + name + L" (" + path + L").");
  return kEdNormal;
}

// Works in two passes: every name is resolved before anything is erased, so "office,missing"
// leaves office attached.
int CmdModelDetach() {
  std::wstring list;
  if (int const r = Ask(L"Enter model name(s) to detach: ", list); r != kEdNormal) return r;
  KrDbDatabase* const drawing = CurrentDatabase();
  if (drawing == nullptr) return kEdError;
  if (!ClassesReady()) return kEdError;
  auto const models = Models(*drawing);
  std::vector<std::pair<std::wstring, KrDbObjectId>> chosen;
  std::size_t at = 0;
  // With "A,B" the first turn takes "A" and moves to 2; the second finds no comma, takes "B" and
  // sets 4, past the size of 3, which ends the loop.
  while (at <= list.size()) {
    std::size_t const comma = list.find(L',', at);
    std::wstring const name = Util::Trim(list.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at));
    at = comma == std::wstring::npos ? list.size() + 1 : comma + 1;
    if (name.empty()) continue;
    bool found = false;
    for (auto const& model : models) {
      if (name != L"*" && !SameText(model.first, name)) continue;
      found = true;
      KrRxClass const* const cls = model.second.objectClass();
      if (cls == nullptr || !cls->isDerivedFrom(KrDbPellanoModelDef::desc())) {
        // A zombie: read while the module was not loaded, it keeps what it
        // filed until the drawing is opened again with the module.
        Print(L"Model " + model.first + L" was read while " + std::wstring(kModelModuleName) +
              L" was not loaded; open the drawing again to change it.");
        return kEdError;
      }
      // "A,a" or "A,*" chooses A once, so it is not removed and reported twice.
      if (std::find(chosen.begin(), chosen.end(), model) == chosen.end()) chosen.push_back(model);
    }
    // Also reached by "*" when the drawing has no models.
    if (!found) {
      Print(L"No model named " + name + L".");
      return kEdError;
    }
  }
  // Reached when the answer holds nothing but commas and blanks, since empty pieces are skipped
  // above.
  if (chosen.empty()) {
    Print(L"No model named.");
    return kEdError;
  }
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(drawing), KrDb::kForWrite) != eOk) {
    Print(L"Cannot change the drawing's model dictionary.");
    return kEdError;
  }
  for (auto const& [name, id] : chosen) {
    // References go first, while the definition they name still exists; their ids are all gathered
    // before the first erase.
    for (KrDbObjectId const reference : ReferencesOf(*drawing, id)) {
      KrDbObject* object = nullptr;
      if (krdbOpenObject(object, reference, KrDb::kForWrite) != eOk) continue;
      object->erase();
      object->close();
    }
    // Uses the key as the dictionary holds it, not as the user typed it.
    dictionary->remove(name.c_str());
    KrDbObject* definition = nullptr;
    if (krdbOpenObject(definition, id, KrDb::kForWrite) == eOk) {
      definition->erase();
      definition->close();
    }
  }
  dictionary->close();
  for (auto const& model : chosen) Print(L"Detached model " + model.first + L".");
  return kEdNormal;
}

}  // namespace

void AddModelCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"MODELATTACH", L"MODELATTACH", 0, KrEdCommand::Body(&CmdModelAttach));
  stack.addCommand(L"KORV", L"MODELDETACH", L"MODELDETACH", 0, KrEdCommand::Body(&CmdModelDetach));
}

namespace {
// Nothing in this file calls AddModelCommands; handing its address over here is what gets the
// commands onto a stack.
App::CommandSetRegistration const registration{&AddModelCommands};
}  // namespace

}  // namespace Korv::Models
