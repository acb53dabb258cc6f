// The clipboard, as the platform keeps a drawing's: COPYCLIP writes the
// selected block references to a temporary drawing file (a block write,
// "A$C<n>.dwg" in the temporary folder, told to the editor as a save of
// it), and the paste commands read that file back into the current drawing.
//
//   COPYCLIP <ids | ALL>... ""   block references of model space; the
//                                blocks they insert go along by name (a
//                                reference's with the full path of its file)
//   PASTECLIP, PASTEORIG         an instance in model space for each one
//                                copied (the drawings have no coordinates:
//                                both paste at the original place); a block
//                                the drawing lacks is made (a reference is
//                                attached from the copied path and loaded)
//   PASTEBLOCK                   the same, gathered in a new block
//                                "A$C<n>" of which one instance is added
//
// A paste is undone as one step. Nothing to paste, or a clipboard file that
// cannot be read, fails the command and changes nothing.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/db/object_table.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_operations.h"

namespace Korv::Clipboard {
namespace {

using Korv::App::Commands::Ask;
using Korv::App::Commands::NotifyEditor;
using Korv::App::Commands::Print;
using Korv::Db::ObjectTable;

// The clipboard's drawing file (a host path); empty while nothing is copied.
std::wstring& ClipboardFile() {
  static std::wstring file;
  return file;
}

KrApDocument* Current() {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}

KrDbBlockTableRecord* Block(KrDbObjectId id) { return KrDbBlockTableRecord::cast(ObjectTable::Find(id)); }

// The next free "A$C<n>.dwg" of the temporary folder, as a host path.
std::wstring NextTemporaryDrawing() {
  std::error_code error;
  std::filesystem::path const folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  for (int n = 1; n < 10000; ++n) {
    std::filesystem::path const candidate = folder / ("A$C" + std::to_string(n) + ".dwg");
    if (!std::filesystem::exists(candidate, error)) return Korv::Platform::ToHostPath(candidate.string()).value_or(L"");
  }
  return {};
}

// The block references chosen (ids or ALL, then an empty answer).
int AskInstances(KrDbDatabase& drawing, std::vector<KrDbObjectId>& chosen) {
  auto choose = [&](KrDbObjectId id) {
    auto const* const reference = KrDbBlockReference::cast(ObjectTable::Find(id));
    if (reference == nullptr || reference->isErased() || id.database() != &drawing) return false;
    chosen.push_back(id);
    return true;
  };
  for (;;) {
    std::wstring answer;
    if (int const result = Ask(L"Select objects: ", answer); result != kEdNormal) return result;
    if (answer.empty()) return kEdNormal;
    if (Util::Order(answer, L"ALL", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
      if (KrDbBlockTableRecord const* const space = Block(drawing.modelSpaceId())) {
        for (KrDbObjectId const id : space->entityIds()) choose(id);
      }
      continue;
    }
    wchar_t* end = nullptr;
    unsigned long long const value = std::wcstoull(answer.c_str(), &end, 16);
    if (end == nullptr || *end != L'\0' || value == 0 || !choose(KrDbObjectId::fromValue(value))) {
      Print(L"No block reference " + answer + L" to copy.");
    }
  }
}

// The block of that name in `drawing`, made when it lacks one like `like`.
KrDbObjectId BlockLike(KrDbDatabase& drawing, KrDbBlockTableRecord const& like, std::wstring const& path,
                       bool& made) {
  made = false;
  KrDbBlockTable* table = nullptr;
  if (drawing.getBlockTable(table, KrDb::kForWrite) != Korv::eOk) return {};
  KrDbObjectId id;
  if (table->getAt(like.name().c_str(), id) != Korv::eOk) {
    auto block = std::make_unique<KrDbBlockTableRecord>();
    block->setName(like.name().c_str());
    if (!path.empty()) {
      block->setPathName(path.c_str());
      block->setIsOverlay(like.isFromOverlayReference());
    }
    if (table->add(id, block.get()) == Korv::eOk) {
      block.release()->close();
      made = true;
    } else {
      id = KrDbObjectId();
    }
  }
  table->close();
  return id;
}

// Appends an instance of each block to `owner`, opened once: each open for
// write files the whole block away for undo, so one open per instance made
// copying n references cost n^2 in time and memory.
bool AppendInstances(KrDbObjectId owner, std::vector<KrDbObjectId> const& blocks) {
  KrDbBlockTableRecord* space = nullptr;
  if (krdbOpenObject(space, owner, KrDb::kForWrite) != Korv::eOk) return false;
  bool appended = true;
  for (KrDbObjectId const block : blocks) {
    auto reference = std::make_unique<KrDbBlockReference>(block);
    KrDbObjectId id;
    appended = space->appendKrDbEntity(id, reference.get()) == Korv::eOk;
    if (!appended) break;
    reference.release()->close();
  }
  space->close();
  return appended;
}

bool AppendInstance(KrDbObjectId owner, KrDbObjectId block) { return AppendInstances(owner, {block}); }

// The full path of a reference's file as `drawing` found it; empty for an
// ordinary block.
std::wstring FullPathOf(KrDbDatabase& drawing, KrDbBlockTableRecord const& block) {
  if (!block.isFromExternalReference()) return {};
  auto const* const state = Korv::Xref::ReferencesOf(drawing).StateOf(block.objectId());
  return state != nullptr && !state->path.empty() ? state->path : block.pathName();
}

int CmdCopyClip() {
  KrApDocument* const document = Current();
  if (document == nullptr) return kEdError;
  KrDbDatabase& drawing = *document->database();
  std::vector<KrDbObjectId> chosen;
  if (int const r = AskInstances(drawing, chosen); r != kEdNormal) return r;
  if (chosen.empty()) {
    Print(L"Nothing selected.");
    return kEdError;
  }
  KrDbDatabase clip(true, true);
  std::vector<KrDbObjectId> copies;
  for (KrDbObjectId const id : chosen) {
    auto const* const reference = KrDbBlockReference::cast(ObjectTable::Find(id));
    KrDbBlockTableRecord const* const block = Block(reference->blockTableRecord());
    if (block == nullptr) continue;
    bool made = false;
    KrDbObjectId const copy = BlockLike(clip, *block, FullPathOf(drawing, *block), made);
    if (copy.isNull()) {
      Print(L"Cannot copy " + block->name() + L".");
      return kEdError;
    }
    copies.push_back(copy);
  }
  // The clipboard's drawing is nobody's document: its instances go in at once.
  if (!AppendInstances(clip.modelSpaceId(), copies)) {
    Print(L"Cannot copy to the clipboard.");
    return kEdError;
  }
  std::wstring const file = NextTemporaryDrawing();
  NotifyEditor(&KrEditorReactor::beginSave, &clip, file.c_str());
  std::wstring error;
  if (file.empty() || Korv::Db::WriteDrawingFile(clip, file, error) != Korv::eOk) {
    Print(L"Cannot write the clipboard" + (error.empty() ? L"." : L": " + error + L"."));
    NotifyEditor(&KrEditorReactor::abortSave, &clip);
    return kEdError;
  }
  NotifyEditor(&KrEditorReactor::saveComplete, &clip, file.c_str());
  // The earlier clipboard goes, as the platform's does.
  if (!ClipboardFile().empty() && ClipboardFile() != file) {
    std::error_code ignored;
    std::filesystem::remove(Korv::Platform::ToNativePath(ClipboardFile()).value_or(std::string()), ignored);
  }
  ClipboardFile() = file;
  Print(std::to_wstring(chosen.size()) + L" copied to the clipboard.");
  return kEdNormal;
}

int Paste(bool asBlock) {
  KrApDocument* const document = Current();
  if (document == nullptr) return kEdError;
  if (ClipboardFile().empty()) {
    Print(L"The clipboard is empty.");
    return kEdError;
  }
  KrDbDatabase clip(false, true);
  if (clip.readDwgFile(ClipboardFile().c_str()) != Korv::eOk) {
    Print(L"Cannot read the clipboard: " + clip.lastFileError() + L".");
    return kEdError;
  }
  KrDbDatabase& drawing = *document->database();
  KrDbObjectId owner = drawing.modelSpaceId();
  if (asBlock) {
    KrDbBlockTable* table = nullptr;
    if (drawing.getBlockTable(table, KrDb::kForWrite) != Korv::eOk) return kEdError;
    std::wstring name;
    for (int n = 1; name.empty() || table->has(name.c_str()); ++n) name = L"A$C" + std::to_wstring(n);
    auto block = std::make_unique<KrDbBlockTableRecord>();
    block->setName(name.c_str());
    bool const added = table->add(owner, block.get()) == Korv::eOk;
    if (added) block.release()->close();
    table->close();
    if (!added) return kEdError;
  }
  KrDbObjectIdArray attached;
  std::vector<KrDbObjectId> targets;
  KrDbBlockTableRecord const* const space = Block(clip.modelSpaceId());
  for (KrDbObjectId const id : space != nullptr ? space->entityIds() : std::vector<KrDbObjectId>{}) {
    auto const* const reference = KrDbBlockReference::cast(ObjectTable::Find(id));
    KrDbBlockTableRecord const* const block = reference != nullptr ? Block(reference->blockTableRecord()) : nullptr;
    if (block == nullptr) continue;
    bool made = false;
    KrDbObjectId const target = BlockLike(drawing, *block, block->pathName(), made);
    if (target.isNull()) {
      Print(L"Cannot paste " + block->name() + L".");
      return kEdError;
    }
    if (made && block->isFromExternalReference()) attached.push_back(target);
    targets.push_back(target);
  }
  std::size_t const pasted = targets.size();
  if (pasted != 0 && !AppendInstances(owner, targets)) {
    Print(L"Cannot paste into the drawing.");
    return kEdError;
  }
  if (pasted == 0) {
    Print(L"Nothing to paste.");
    return kEdError;
  }
  if (asBlock && !AppendInstance(drawing.modelSpaceId(), owner)) return kEdError;
  // What the paste attached is loaded, as an attach loads it.
  if (!attached.empty()) kredXrefReload(attached, true, &drawing);
  Print(std::to_wstring(pasted) + L" pasted.");
  return kEdNormal;
}

int CmdPasteClip() { return Paste(false); }
int CmdPasteBlock() { return Paste(true); }

void AddClipboardCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"COPYCLIP", L"COPYCLIP", 0, KrEdCommand::Body(&CmdCopyClip));
  stack.addCommand(L"KORV", L"PASTECLIP", L"PASTECLIP", 0, KrEdCommand::Body(&CmdPasteClip));
  stack.addCommand(L"KORV", L"PASTEORIG", L"PASTEORIG", 0, KrEdCommand::Body(&CmdPasteClip));
  stack.addCommand(L"KORV", L"PASTEBLOCK", L"PASTEBLOCK", 0, KrEdCommand::Body(&CmdPasteBlock));
}

App::CommandSetRegistration const registration{&AddClipboardCommands};

}  // namespace
}  // namespace Korv::Clipboard
