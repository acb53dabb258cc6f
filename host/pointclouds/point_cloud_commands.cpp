/*
 * Carries out the commands that attach, unload, reload and detach point clouds. Attach goes from a
 * file name to a definition in the dictionary of its generation, loads it if it is new, and then
 * adds an entity that shows it. Manage turns the typed names into definition ids and handles them
 * one by one, so that trouble with one does not stop the rest. Both open objects by id and close
 * them again before other code needs them, and both report through the printed text and the
 * returned status.
 */
#include "host/pointclouds/point_cloud_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/input.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/pointclouds/point_cloud_entity.h"
#include "host/underlays/attached_file.h"
#include "host/underlays/command_support.h"
#include "host/underlays/path_access_list.h"
#include "host/util/order.h"
#include "host/util/path.h"

namespace Korv::PointClouds {
namespace {

using App::Commands::Ask;
using App::Commands::Print;
using namespace Underlays::Commands;

// The extension is compared with its dot and without regard to case, so SURVEY.PCG matches .pcg.
bool HasExtension(std::wstring const& file, std::initializer_list<const wchar_t*> extensions) {
  std::wstring const extension = Util::Path::GetExtension(file);
  for (const wchar_t* const candidate : extensions) {
    if (Util::Order(extension, candidate, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return true;
  }
  return false;
}

// The definition of `dictionary` whose saved name is `file`, or null.
KrDbObjectId ExistingDefinition(KrDbObjectId dictionaryId, std::wstring const& file) {
  // Names are compared as they were typed and saved, not as resolved paths: survey.pcg and the
  // full path of the same file count as two sources.
  KrDbDictionary* dictionary = nullptr;
  if (dictionaryId.isNull() || krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != eOk) return {};
  KrDbObjectId found;
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    KrDbObject* object = nullptr;
    if (krdbOpenObject(object, entry.id, KrDb::kForRead) != eOk) continue;
    auto const* const definition = dynamic_cast<DefinitionBase const*>(object);
    // The comparison is made while the object is open, because sourceFileName asserts read access;
    // only the result outlives the close.
    bool const same = definition != nullptr && Util::Order(definition->sourceFileName(), file, Util::kOrdinalOrder,
                                                           Util::kIgnoreCase) == 0;
    object->close();
    if (same) {
      found = entry.id;
      break;
    }
  }
  dictionary->close();
  return found;
}

int Attach() {
  std::wstring file;
  if (int const r = Ask(L"Enter name of point cloud file to attach: ", file); r != kEdNormal) return r;
  file = Trimmed(file);
  bool const second = HasExtension(file, {L".ykp", L".yks"});
  // Unknown extensions are refused before the drawing is touched, so no dictionary is created for
  // them.
  if (!second && !HasExtension(file, {L".pcg", L".isd"})) {
    Print(L"A point cloud file is a .pcg, .isd, .ykp or .yks file.");
    return kEdError;
  }
  KrDbDatabase& drawing = *CurrentDatabase();
  KrPathAccessList::getCache()->clear();
  KrDbObjectId const dictionaryId = second ? KrDbPointCloudDefEx::createPointCloudExDictionary(&drawing)
                                           : KrDbPointCloudDef::createPointCloudDictionary(&drawing);
  KrDbObjectId definitionId = ExistingDefinition(dictionaryId, file);
  // A reused definition skips this whole block, loading included; the command then only adds
  // another entity.
  if (definitionId.isNull()) {
    std::wstring const key = UniqueKey(dictionaryId, Util::Path::GetFileNameWithoutExtension(file));
    KrDbDictionary* dictionary = nullptr;
    if (krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite) != eOk) {
      Print(L"Cannot change the point cloud dictionary.");
      return kEdError;
    }
    std::unique_ptr<DefinitionBase> definition;
    if (second) definition = std::make_unique<KrDbPointCloudDefEx>();
    else definition = std::make_unique<KrDbPointCloudDef>();
    definition->setSourceFileName(file.c_str());
    // The smart pointer keeps ownership until setAt succeeds, so a refused definition is freed on
    // return. After success the drawing owns the object, and it has to be released and closed
    // instead.
    ErrorStatus status = dictionary->setAt(key.c_str(), definition.get(), definitionId);
    dictionary->close();
    if (status != eOk) {
      Print(L"Cannot add " + key + L".");
      return kEdError;
    }
    DefinitionBase* const added = definition.release();
    // Loading comes after setAt because a definition takes the folder for relative names from its
    // drawing, and before that it has none.
    status = added->load();
    if (status != eOk) Print(added->loadError());
    added->close();
    // The definition is already in the dictionary at this point; the error status is what makes
    // the host roll it back.
    if (status != eOk) return kEdError;
  }
  KrDbEntity* entity = nullptr;
  if (second) {
    auto* const shown = new KrDbPointCloudEx;
    shown->setPointCloudDefExId(definitionId);
    entity = shown;
  } else {
    auto* const shown = new KrDbPointCloud;
    shown->setPointCloudDefId(definitionId);
    entity = shown;
  }
  if (ErrorStatus const status = AppendShowing(drawing, entity, definitionId); status != eOk) {
    Print(L"Cannot add the point cloud (status " + std::to_wstring(static_cast<int>(status)) + L").");
    return kEdError;
  }
  Print(L"Attached point cloud " + file + L".");
  return kEdNormal;
}

// The entities that show the definition (not erased).
std::vector<KrDbObjectId> EntitiesOf(KrDbObjectId definitionId) {
  // Candidates are the definition's persistent reactors, filtered by class since other objects can
  // be reactors too. Both entity classes are accepted, so the caller need not know the generation.
  // The ids are copied out and the definition closed before anyone erases something; a definition
  // that cannot be opened gives an empty list.
  std::vector<KrDbObjectId> entities;
  KrDbObject* object = nullptr;
  if (krdbOpenObject(object, definitionId, KrDb::kForRead) != eOk) return entities;
  for (KrDbObjectId const id : object->persistentReactors()) {
    KrRxClass const* const cls = id.objectClass();
    if (!id.isErased() && cls != nullptr &&
        (cls->isDerivedFrom(KrDbPointCloud::desc()) || cls->isDerivedFrom(KrDbPointCloudEx::desc()))) {
      entities.push_back(id);
    }
  }
  object->close();
  return entities;
}

int Manage() {
  std::wstring option;
  if (int const r = AskKeyword(L"Enter an option [Detach/Unload/Reload]: ", L"Detach Unload Reload", option);
      r != kEdNormal) {
    return r;
  }
  std::wstring names;
  std::wstring const prompt = L"Enter point cloud name(s) to " +
                              std::wstring(option == L"Detach" ? L"detach" : option == L"Unload" ? L"unload" : L"reload") +
                              L": ";
  if (int const r = Ask(prompt.c_str(), names); r != kEdNormal) return r;
  KrDbDatabase& drawing = *CurrentDatabase();
  std::vector<KrDbObjectId> ids;
  std::vector<std::wstring> keys;
  // The dictionaries are looked up without creating them, so a drawing without point clouds gains
  // none here. In the results, ids[i] and keys[i] belong to the same definition.
  if (!NamedDefinitions({KrDbPointCloudDef::pointCloudDictionary(&drawing), KrDbPointCloudDefEx::pointCloudExDictionary(&drawing)},
                        names, L"point clouds", ids, keys)) {
    return kEdError;
  }
  KrPathAccessList::getCache()->clear();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (option == L"Detach") {
      EraseWithEntities(ids[i], EntitiesOf(ids[i]));
      Print(L"Detached " + keys[i] + L".");
      continue;
    }
    KrDbObject* object = nullptr;
    if (ErrorStatus const status = krdbOpenObject(object, ids[i], KrDb::kForWrite); status != eOk) {
      Print(keys[i] + L": cannot be changed (status " + std::to_wstring(static_cast<int>(status)) + L").");
      continue;
    }
    auto* const definition = dynamic_cast<DefinitionBase*>(object);
    // An entry can be something else than a definition, such as the zombie left when its class was
    // removed.
    if (definition == nullptr) {
      Print(keys[i] + L": is not a point cloud this host can load.");
    } else if (option == L"Unload") {
      definition->unload();
      Print(keys[i] + L": unloaded.");
    } else {
      // A loaded cloud is unloaded and loaded in two steps, each a change
      // of its own that whoever watches the definition sees.
      if (definition->isLoaded()) {
        definition->unload();
        object->close();
        // The object is closed at this point, so a failed reopening must skip the close at the end
        // of the loop.
        if (krdbOpenObject(object, ids[i], KrDb::kForWrite) != eOk) {
          Print(keys[i] + L": unloaded, cannot be loaded again.");
          continue;
        }
      }
      // The object may have been opened anew above, so the pointer is taken from it again.
      auto* const reopened = dynamic_cast<DefinitionBase*>(object);
      // A failed load is reported but does not fail the command: the definition stays in the
      // drawing, not loaded, and the remaining names are still handled.
      ErrorStatus const status = reopened->load();
      Print(status == eOk ? keys[i] + L": loaded." : keys[i] + L": " + reopened->loadError());
    }
    object->close();
  }
  return kEdNormal;
}

}  // namespace

void AddPointCloudCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"POINTCLOUDATTACH", L"POINTCLOUDATTACH", 0, KrEdCommand::Body(&Attach));
  stack.addCommand(L"KORV", L"-POINTCLOUD", L"-POINTCLOUD", 0, KrEdCommand::Body(&Manage));
}

namespace {
// Constructed during static initialization, so the commands reach the host without an explicit
// call from elsewhere.
App::CommandSetRegistration const registration{&AddPointCloudCommands};
}  // namespace

}  // namespace Korv::PointClouds
