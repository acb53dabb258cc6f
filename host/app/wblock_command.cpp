// WBLOCK <file>: writes the whole current drawing to a new drawing file,
// as the host does: into a temporary block-write file "A$C<n>.dwg" beside
// the target, which then takes the target's name. The editor is told of
// the temporary file's save (beginSave, then saveComplete or abortSave);
// the drawing keeps its own name and modification state, and nothing is
// recorded for undo. An existing file is not replaced: the user names a new
// drawing.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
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
#include "host/platform/atomic_file.h"
#include "host/platform/file_writes.h"
#include "host/platform/path_mapping.h"
#include "host/platform/utf8.h"
#include "host/util/path.h"

namespace Korv::App {
namespace {

using Commands::Ask;
using Commands::NotifyEditor;
using Commands::Print;
namespace FileWrites = Korv::Platform::FileWrites;

int CmdWblock() {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  if (document == nullptr) return kEdError;
  std::wstring shown;
  if (int const r = Ask(L"Enter name of new drawing: ", shown); r != kEdNormal) return r;
  std::wstring target = Korv::Platform::FullHostPath(shown).value_or(shown);
  if (Util::Path::GetFileName(target).empty()) {
    Print(L"Cannot write to " + shown + L": a folder, not a file name.");
    return kEdError;
  }
  if (Util::Path::GetExtension(target).empty()) target += L".dwg";
  std::optional<std::string> const native = Korv::Platform::ToNativePath(target);
  std::error_code error;
  if (!native || std::filesystem::exists(*native, error)) {
    Print(L"Cannot write to " + shown + L": " + (native ? L"the file exists." : L"no such place."));
    return kEdError;
  }
  std::wstring const folder = Util::Path::GetDirectoryName(target);
  std::wstring temporary;
  for (int n = 1; n < 10000 && temporary.empty(); ++n) {
    std::wstring const candidate = Util::Path::Combine(folder, L"A$C" + std::to_wstring(n) + L".dwg");
    std::optional<std::string> const candidateNative = Korv::Platform::ToNativePath(candidate);
    if (candidateNative && !std::filesystem::exists(*candidateNative, error)) temporary = candidate;
  }
  KrDbDatabase* const database = document->database();
  NotifyEditor(&KrEditorReactor::beginSave, database, temporary.c_str());
  std::wstring cause;
  bool written = !temporary.empty() && Korv::Db::WriteDrawingFile(*database, temporary, cause) == Korv::eOk;
  std::string const writtenNative = temporary.empty() ? std::string() : *Korv::Platform::ToNativePath(temporary);
  if (!written && !temporary.empty()) {
    // The block-write file was free when chosen: whatever is there now is
    // this write's, which did not finish (its folder's sync may have failed).
    FileWrites::Unlink(writtenNative);
  }
  if (written) {
    // Never over a file that appeared meanwhile; the folder is synced so
    // that the new name survives a power cut.
    int code = FileWrites::Rename(writtenNative, *native, false);
    if (code == 0) {
      code = FileWrites::SyncFolder(Korv::Platform::FolderOfNativePath(*native));
      if (code != 0) cause = L"written, but its folder cannot be synced: " + Util::MakeWideString(std::strerror(code));
    } else {
      cause = (code == EEXIST ? std::wstring(L"the file exists") : Util::MakeWideString(std::strerror(code)));
      FileWrites::Unlink(writtenNative);
    }
    written = code == 0;
  }
  if (!written) {
    Print(L"Cannot write " + shown + (cause.empty() ? L"." : L": " + cause + L"."));
    NotifyEditor(&KrEditorReactor::abortSave, database);
    return kEdError;
  }
  NotifyEditor(&KrEditorReactor::saveComplete, database, temporary.c_str());
  Print(L"Wrote " + shown + L".");
  return kEdNormal;
}

void AddWblockCommand(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"WBLOCK", L"WBLOCK", 0, KrEdCommand::Body(&CmdWblock));
}

CommandSetRegistration const registration{&AddWblockCommand};

}  // namespace
}  // namespace Korv::App
