/*
 * Loads the model definitions of a drawing once the editor reports it open, through a reactor that
 * is added and removed by the start and stop functions. LoadModelsOf can also be called directly
 * for one drawing.
 */
#include "host/models/bim/open_drawing_loader.h"

#include <vector>

#include "host/app/editor.h"
#include "host/app/editor_reactor.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/undo_controller.h"
#include "host/models/pellano_model_def.h"
#include "host/models/pellano_model_def_factory.h"

namespace KrBim {
namespace {

class OpenDrawingLoader : public KrEditorReactor {
 public:
  void endDwgOpen(const wchar_t*, KrDbDatabase* database) override {
    if (database != nullptr) LoadModelsOf(*database);
  }
};

// One instance for the whole run, so that StopLoadingOnOpen removes the same pointer that
// StartLoadingOnOpen added.
OpenDrawingLoader& Loader() {
  static OpenDrawingLoader loader;
  return loader;
}

}  // namespace

void LoadModelsOf(KrDbDatabase& drawing) {
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(&drawing), KrDb::kForRead) !=
      Korv::eOk) {
    return;
  }
  // Ids are copied so that the dictionary is closed before any definition is opened for write.
  std::vector<KrDbObjectId> ids;
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) ids.push_back(entry.id);
  dictionary->close();

  // Loading needs write access but is no edit by the user: undo recording is paused, and the
  // modified state is put back afterwards.
  int const dbmod = drawing.dbmod();
  KrDbUndoController* const undo = drawing.undoController();
  bool const recording = undo != nullptr && undo->undoRecording();
  if (undo != nullptr) undo->setUndoRecording(false);
  for (KrDbObjectId const id : ids) {
    KrDbPellanoModelDef* definition = nullptr;
    if (krdbOpenObject(definition, id, KrDb::kForWrite) != Korv::eOk) continue;
    // A file that is missing or wrong leaves the definition unloaded with
    // the status why; the drawing opens all the same.
    if (!definition->isLoaded()) definition->load();
    definition->close();
  }
  // Restores the earlier setting, which may have been off.
  if (undo != nullptr) undo->setUndoRecording(recording);
  drawing.setDbmod(dbmod);
}

void StartLoadingOnOpen() {
  if (KrEditor* const editor = krEditor()) editor->addReactor(&Loader());
}

void StopLoadingOnOpen() {
  if (KrEditor* const editor = krEditor()) editor->removeReactor(&Loader());
}

}  // namespace KrBim
