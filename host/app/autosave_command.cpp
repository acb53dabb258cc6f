// AUTOSAVE: what the host's save timer does, on a command. The current
// drawing is written to "<title>_<n>.sv$" in the temporary folder (TMPDIR,
// else /tmp), n counting up from 1 so that earlier copies stay. The
// drawing keeps its name and its modification state, and nothing is
// recorded for undo: the user did not save. The editor is told as for any
// save (beginSave, then saveComplete or abortSave), with the copy's name.

#include <filesystem>
#include <string>
#include <system_error>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/platform/path_mapping.h"
#include "host/util/path.h"

namespace Korv::App {
namespace {

using Commands::NotifyEditor;
using Commands::Print;

// The next free "<title>_<n>.sv$" of the temporary folder, as a host path;
// empty when the folder cannot be named.
std::wstring NextAutoSaveName(std::wstring const& title) {
  std::error_code error;
  std::filesystem::path const folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::wstring const base = Util::Path::GetFileNameWithoutExtension(title);
  for (int n = 1; n < 10000; ++n) {
    std::filesystem::path const candidate = folder / (base + L"_" + std::to_wstring(n) + L".sv$");
    if (!std::filesystem::exists(candidate, error)) {
      return Korv::Platform::ToHostPath(candidate.string()).value_or(L"");
    }
  }
  return {};
}

int CmdAutoSave() {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  if (document == nullptr) return kEdError;
  std::wstring const name = NextAutoSaveName(document->title());
  if (name.empty()) {
    Print(L"Cannot save automatically: no temporary folder.");
    return kEdError;
  }
  KrDbDatabase* const database = document->database();
  NotifyEditor(&KrEditorReactor::beginSave, database, name.c_str());
  std::wstring error;
  if (Korv::Db::WriteDrawingFile(*database, name, error) != Korv::eOk) {
    Print(L"Cannot save automatically to " + name + (error.empty() ? L"." : L": " + error + L"."));
    NotifyEditor(&KrEditorReactor::abortSave, database);
    return kEdError;
  }
  NotifyEditor(&KrEditorReactor::saveComplete, database, name.c_str());
  Print(L"Automatic save to " + name + L".");
  return kEdNormal;
}

void AddAutoSaveCommand(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"AUTOSAVE", L"AUTOSAVE", 0, KrEdCommand::Body(&CmdAutoSave));
}

CommandSetRegistration const registration{&AddAutoSaveCommand};

}  // namespace
}  // namespace Korv::App
