/*
 * Runs the attach, detach, reload, unload, repath, bind and insert commands on the current
 * drawing's references. A command reads its answers, turns names into block ids, checks them, and
 * only then changes blocks and tells the editor's reactors. Changes are made on block records and
 * instances; the drawing's ReferenceSet then loads or drops databases to match what the blocks
 * say. Undo relies on that split: it restores the blocks, and ResolveAfterUndo has the set load
 * again from them. A static registration at the end hands the commands and the undo and save hooks
 * to the host.
 */
#include "host/xref/xref_commands.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_line.h"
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
#include "host/db/database_reactor.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/bind_command.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_operations.h"
#include "host/xref/xref_settings.h"
#include "host/platform/never_destroyed.h"

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

namespace Korv::Xref {
namespace {

using Korv::App::Commands::Ask;
using Korv::App::Commands::Print;
using Korv::App::Commands::NotifyEditor;



// Null when there is no document manager or no current document.
KrDbDatabase* CurrentDatabase() {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  return document != nullptr ? document->database() : nullptr;
}


// Reads one of `keywords`; an empty answer gives `fallback`.
int AskKeyword(const wchar_t* prompt, const wchar_t* keywords, const wchar_t* fallback, std::wstring& answer) {
  // Without a fallback an empty answer is refused by the prompt itself; with one it comes back as
  // kEdNone, which is reported to the caller as kEdNormal with the fallback filled in.
  kredInitGet(fallback == nullptr ? kInitGetNoNull : 0, keywords);
  wchar_t* text = nullptr;
  int const result = kredGetKword(prompt, &text);
  if (result == kEdNormal) answer = text;
  if (result == kEdNone) answer = fallback != nullptr ? fallback : L"";
  // The text is allocated by kredGetKword and belongs to this function; it stays null when no
  // keyword was read, which free accepts.
  std::free(text);
  return result == kEdNone ? kEdNormal : result;
}

// An ordinal comparison, so the result does not depend on the user's locale. WarnOfLostReferences
// uses it for folders as well as names.
bool SameName(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// Strips spaces and tabs at both ends and keeps those inside. For "  ab " first is 2 and the last
// kept index is 3, so 3 - 2 + 1 = 2 characters remain. Text of blanks alone gives an empty string.
std::wstring Trimmed(std::wstring text) {
  std::size_t const first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  text = text.substr(first, text.find_last_not_of(L" \t") - first + 1);
  return text;
}

// Looks the record up in the object table without opening it. The commands read through this
// pointer and change blocks through ChangeBlock, which opens them for write so that undo records
// the change.
KrDbBlockTableRecord* Block(KrDbObjectId id) { return KrDbBlockTableRecord::cast(ObjectTable::Find(id)); }

// The drawing's blocks that are not erased, in table order.
std::vector<KrDbBlockTableRecord*> Blocks(KrDbDatabase const& drawing) {
  std::vector<KrDbBlockTableRecord*> blocks;
  auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(drawing.blockTableId()));
  if (table == nullptr) return blocks;
  for (KrDbObjectId const id : table->recordIds()) {
    KrDbBlockTableRecord* const block = Block(id);
    if (block != nullptr && !block->isErased()) blocks.push_back(block);
  }
  return blocks;
}

// Erased blocks are passed over, so the name of a detached reference is free to be attached again.
KrDbBlockTableRecord* BlockNamed(KrDbDatabase const& drawing, std::wstring const& name) {
  for (KrDbBlockTableRecord* const block : Blocks(drawing)) {
    if (SameName(block->name(), name)) return block;
  }
  return nullptr;
}

// The native file a reference of `host` stands for now: where the loader
// found it, else where a search finds it; empty when it names no file.
std::string NativeFileOf(KrDbDatabase& host, KrDbBlockTableRecord const& block) {
  if (ReferenceSet::RecordState const* const state = ReferencesOf(host).StateOf(block.objectId())) {
    if (!state->native().empty()) return state->native();
  }
  // The search starts from the host drawing's folder, the base for relative saved paths.
  return FindReferenceFile(block.pathName(), Util::Path::GetDirectoryName(host.fileName())).native;
}

// The references named by a list ("A,B", "*" for all): the drawing's own,
// each once, in the list's order. False, with the name printed, when a
// name names none.
bool NamedReferences(KrDbDatabase const& drawing, std::wstring const& list, KrDbObjectIdArray& ids) {
  ids.clear();
  // A reference can be named twice, as in "A,a" or "A,*"; its first place in the list counts.
  auto addOnce = [&](KrDbObjectId id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  std::size_t at = 0;
  // For "A,B" the position goes 0, 2, then 4, which is past the size of 3 and ends the loop. The
  // test is <= because a trailing comma leaves the position equal to the size, where substr still
  // gives an empty name that is skipped.
  while (at <= list.size()) {
    std::size_t const comma = list.find(L',', at);
    std::wstring const name = Trimmed(list.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at));
    at = comma == std::wstring::npos ? list.size() + 1 : comma + 1;
    if (name.empty()) continue;
    bool found = false;
    for (KrDbBlockTableRecord* const block : Blocks(drawing)) {
      // The asterisk goes through the same loop as a plain name, so it takes references only and
      // in table order.
      if (block->isFromExternalReference() && (name == L"*" || SameName(block->name(), name))) {
        addOnce(block->objectId());
        found = true;
      }
    }
    // Stops at the first name that matches nothing. The ids gathered so far stay in the list, so
    // callers may use it only after a true result.
    if (!found) {
      Print(name == L"*" ? std::wstring(L"The drawing has no references.") : L"No reference named " + name + L".");
      return false;
    }
  }
  // Reached with no ids when the list held nothing but commas and blanks.
  if (ids.empty()) Print(L"No reference named.");
  return !ids.empty();
}

// Opens a block for write, runs `change` on it, closes it. The change is
// recorded for undo as any change is.
template <typename Change>
bool ChangeBlock(KrDbObjectId id, Change&& change) {
  // False when the block cannot be opened, in which case the change is not run, or when the change
  // itself reports failure. The block is closed before returning either way, so the change must
  // not close it.
  KrDbBlockTableRecord* block = nullptr;
  if (krdbOpenObject(block, id, KrDb::kForWrite) != eOk) return false;
  bool const done = change(*block);
  block->close();
  return done;
}

// Adds an instance of `block` to model space.
bool AddInstance(KrDbDatabase& drawing, KrDbObjectId block) {
  KrDbBlockTableRecord* space = nullptr;
  if (krdbOpenObject(space, drawing.modelSpaceId(), KrDb::kForWrite) != eOk) return false;
  auto reference = std::make_unique<KrDbBlockReference>(block);
  KrDbObjectId id;
  // On success the database owns the reference, so the pointer is released and the object closed.
  // On failure the unique_ptr still owns it and deletes it.
  ErrorStatus const status = space->appendKrDbEntity(id, reference.get());
  if (status == eOk) reference.release()->close();
  space->close();
  return status == eOk;
}

std::wstring StatusText(KrDbBlockTableRecord const& block) {
  switch (block.xrefStatus()) {
    case KrDb::kResolved:
      return L"loaded";
    case KrDb::kUnloaded:
      return L"unloaded";
    case KrDb::kUnreferenced:
      return L"unreferenced";
    case KrDb::kFileNotFound:
      return L"not found";
    default:
      return L"unresolved";
  }
}

// The path a reference's notifications name: where its file was found,
// else where it was looked for first.
std::wstring FullPathOf(KrDbDatabase& host, KrDbBlockTableRecord const& block) {
  // Gives the host form of the path, for display and notifications. NativeFileOf gives the native
  // form, which is the one used to compare files.
  if (ReferenceSet::RecordState const* const state = ReferencesOf(host).StateOf(block.objectId())) {
    if (!state->path().empty()) return state->path();
  }
  return PrimaryCandidate(block.pathName(), Util::Path::GetDirectoryName(host.fileName()));
}

// A block taken out of its database by undo is kept for redo with the
// loaded drawing it pointed at; that drawing goes when the references are
// resolved after the undo. The block lets go of it here, so that nothing
// that looks at the block when redo brings it back finds a destroyed
// database.
class UndoneBlockWatcher : public KrDbDatabaseReactor {
 public:
  void objectUnAppended(KrDbDatabase const* /*database*/, KrDbObject const* object) override {
    auto const* const block = KrDbBlockTableRecord::cast(object);
    // Ordinary blocks have no loaded drawing to let go of.
    if (block == nullptr || !block->isFromExternalReference()) return;
    // Reactors receive the object as const, but the pointer has to be cleared now, while the
    // loaded database still exists. Write access is granted in place instead of opening the block
    // by id, as it has just left its database.
    auto* const mutableBlock = const_cast<KrDbBlockTableRecord*>(block);
    ObjectAccess::WithWriteAccess(*mutableBlock, [&] { mutableBlock->setXrefDatabase(nullptr); });
  }
};

// The watcher outlives every drawing it watches, also those a session
// closes while the exit handlers run.
void WatchUndoneBlocks(KrDbDatabase& drawing) {
  static Korv::Platform::NeverDestroyed<UndoneBlockWatcher> watcher;
  drawing.addReactor(&*watcher);  // once: adding twice adds once
}

// What the attach commands were told.
struct AttachRequest {
  std::wstring path;
  // Empty when the user gave none. Attach then names the block after the file and may reuse a
  // reference to that file under another name.
  std::wstring name;
  // Applies to a new block only; a reused reference keeps its own kind.
  bool overlay = false;
};

// Works in three stages: checks that print and return without telling reactors anything, then the
// block and its instance, then the load. Once kXrefBegins is sent, each way out sends either
// kXrefEnded or, through the abort lambda, kXrefAborted.
int Attach(AttachRequest request) {
  KrDbDatabase* const host = CurrentDatabase();
  request.path = Trimmed(request.path);
  request.name = Trimmed(request.name);
  if (request.path.empty()) {
    Print(L"A file name is needed.");
    return kEdError;
  }
  std::wstring const folder = Util::Path::GetDirectoryName(host->fileName());
  // The result carries two forms of the path: found.path for messages and notifications,
  // found.native for deciding whether two references mean the same file.
  FoundFile const found = FindReferenceFile(request.path, folder);
  if (!found.found) {
    Print(L"Cannot find " + (found.path.empty() ? request.path : found.path) + L".");
    return kEdError;
  }
  // A drawing without a file name has no file to compare, so the test is skipped for it.
  if (!host->fileName().empty() &&
      Korv::Platform::ToNativePath(host->fileName()).value_or(std::string()) == found.native) {
    Print(L"A drawing cannot attach itself.");
    return kEdError;
  }
  std::wstring const name = request.name.empty() ? Util::Path::GetFileNameWithoutExtension(request.path) : request.name;
  // A leading asterisk is refused separately from IsValidName, and "*" is also what stands for all
  // references in a name list.
  if (!KrDbSymbolTableRecord::IsValidName(name) || name.front() == L'*') {
    Print(L"\"" + name + L"\" cannot name a block.");
    return kEdError;
  }

  // A reference of that name to that file, or (no name given) any of the
  // drawing's references to that file, takes the new instance.
  KrDbBlockTableRecord* reused = BlockNamed(*host, name);
  // A taken name is acceptable only when it belongs to a reference to this same file. An ordinary
  // block or a reference to another file stops the command before anything is changed.
  if (reused != nullptr && (!reused->isFromExternalReference() || NativeFileOf(*host, *reused) != found.native)) {
    Print(L"Block " + name + L" already exists" +
          (reused->isFromExternalReference() ? L" for another file." : L" and is not a reference."));
    return kEdError;
  }
  // Only a defaulted name may fall back to a reference with another name. If B already refers to
  // a.dwg, attaching a.dwg without a name adds an instance of B, while attaching it as A makes a
  // second reference.
  if (reused == nullptr && request.name.empty()) {
    for (KrDbBlockTableRecord* const block : Blocks(*host)) {
      if (block->isFromExternalReference() && NativeFileOf(*host, *block) == found.native) {
        reused = block;
        break;
      }
    }
  }

  // The existing reference decides which notifications are sent: asking for an overlay of a file
  // that is already attached under the same name is reported as an attach.
  bool const overlay = reused != nullptr ? reused->isFromOverlayReference() : request.overlay;
  auto const item = overlay ? &KrEditorReactor::overlayItem : &KrEditorReactor::attachItem;
  const wchar_t* const fullPath = found.path.c_str();
  // Empty for a new reference, whose block does not exist yet when the subcommand starts.
  KrDbObjectIdArray const about = reused != nullptr ? KrDbObjectIdArray{reused->objectId()} : KrDbObjectIdArray{};
  NotifyEditor(&KrEditorReactor::referenceSubcommandStarts, overlay ? KrEd::kXrefOverlay : KrEd::kXrefAttach, about);
  NotifyEditor(item, host, static_cast<int>(KrEd::kXrefBegins), fullPath);
  // Use this for failures after kXrefBegins, so that reactors see the item they were told of come
  // to an end.
  auto abort = [&](std::wstring const& why) {
    Print(why);
    NotifyEditor(item, host, static_cast<int>(KrEd::kXrefAborted), fullPath);
    return kEdError;
  };

  // Must come before the block is added, so that the watcher is in place when undo takes that
  // block out again.
  WatchUndoneBlocks(*host);
  KrDbObjectId blockId = reused != nullptr ? reused->objectId() : KrDbObjectId();
  if (reused != nullptr && reused->isUnloaded()) {
    // Recorded here, so that undo unloads it again.
    ChangeBlock(blockId, [](KrDbBlockTableRecord& block) { return block.setIsUnloaded(false) == eOk; });
  }
  if (blockId.isNull()) {
    KrDbBlockTable* table = nullptr;
    if (host->getBlockTable(table, KrDb::kForWrite) != eOk) return abort(L"Cannot change the block table.");
    auto block = std::make_unique<KrDbBlockTableRecord>();
    block->setName(name.c_str());
    // The path is stored as the user gave it, not as it was found, so a relative path stays
    // relative. On refusal the table is closed here and the unique_ptr deletes the block.
    if (block->setPathName(request.path.c_str()) != eOk) {
      table->close();
      return abort(L"\"" + request.path + L"\" holds a control character or is too long for a drawing.");
    }
    block->setIsOverlay(request.overlay);
    // Fills in blockId. As with an instance, ownership passes to the database only on success, and
    // the block must then be closed.
    ErrorStatus const added = table->add(blockId, block.get());
    if (added == eOk) block.release()->close();
    table->close();
    if (added != eOk) return abort(L"Cannot add block " + name + L".");
  }
  NotifyEditor(item, host, static_cast<int>(KrEd::kXrefItemChanged), fullPath);
  // The instance is added before loading, since a reference with no instance is left unreferenced
  // and is not loaded.
  if (!AddInstance(*host, blockId)) return abort(L"Cannot add an instance of " + name + L".");

  KrDbBlockTableRecord const* block = Block(blockId);
  // A reused reference that is loaded already is not read again. After a reload the block is
  // looked up afresh.
  if (block->xrefStatus() != KrDb::kResolved) {
    ReferencesOf(*host).Reload({blockId});
    block = Block(blockId);
  }
  KrDbDatabase* const loaded = block->xrefDatabase();
  // The file was found but could not be read as a drawing. The status printed is the loader's own,
  // or 0 when it kept no state for this block.
  if (loaded == nullptr) {
    ReferenceSet::RecordState const* const state = ReferencesOf(*host).StateOf(blockId);
    int const substatus = state != nullptr ? static_cast<int>(state->substatus) : 0;
    return abort(L"Cannot read " + found.path + L" (status " + std::to_wstring(substatus) + L").");
  }
  {
    // The scope covers exactly the three attach notifications and ends before kXrefEnded is sent.
    AttachScope const scope(host, blockId);
    const wchar_t* const readFrom = krdbOriginalXrefFullPathFor(loaded);
    // Names the path the database was read from, or the path found above when none is recorded.
    NotifyEditor(&KrEditorReactor::attachBegins, host, *readFrom != L'\0' ? readFrom : fullPath, loaded);
    NotifyEditor(&KrEditorReactor::attachOver, host);
    NotifyEditor(&KrEditorReactor::attachTerminator, blockId);
  }
  NotifyEditor(item, host, static_cast<int>(KrEd::kXrefEnded), fullPath);
  Print((reused != nullptr ? L"Added an instance of " : overlay ? L"Overlaid " : L"Attached ") + block->name() +
        L" (" + found.path + L").");
  return kEdNormal;
}

// XATTACH asks for the type after the name, while -XREF has settled it through its option and
// passes it in. All answers are read before Attach runs, so a cancel at any prompt changes
// nothing.
int AskAttach(bool askType, bool overlay) {
  AttachRequest request;
  request.overlay = overlay;
  if (int const r = Ask(L"Enter name of file to attach: ", request.path); r != kEdNormal) return r;
  std::wstring const fallback = Util::Path::GetFileNameWithoutExtension(Trimmed(request.path));
  std::wstring const prompt = L"Enter block name <" + fallback + L">: ";
  if (int const r = Ask(prompt.c_str(), request.name); r != kEdNormal) return r;
  if (askType) {
    std::wstring type;
    int const r = AskKeyword(L"Enter reference type [Attach/Overlay] <Attach>: ", L"Attach Overlay", L"Attach", type);
    if (r != kEdNormal) return r;
    request.overlay = type == L"Overlay";
  }
  return Attach(std::move(request));
}

// Erases the reference's instances (wherever in the drawing they lie) and
// its block; the block lets go of its loaded drawing, which goes when the
// references are resolved again.
void EraseReference(KrDbObjectId id) {
  KrDbObjectIdArray instances;
  // The ids are copied out first, as erasing instances while walking the block's own list would
  // change that list.
  if (KrDbBlockTableRecord const* const block = Block(id)) {
    ObjectAccess::WithReadAccess(*block, [&] { block->getBlockReferenceIds(instances, true); });
  }
  for (KrDbObjectId const instance : instances) {
    KrDbObject* object = nullptr;
    // An instance that cannot be opened is passed over and the rest are still erased.
    if (krdbOpenObject(object, instance, KrDb::kForWrite) != eOk) continue;
    object->erase();
    object->close();
  }
  ChangeBlock(id, [](KrDbBlockTableRecord& block) {
    bool const erased = block.erase() == eOk;
    // Done even if the erase fails, because the references are resolved again afterwards and the
    // block must not keep a pointer to a database that may then go.
    block.setXrefDatabase(nullptr);
    return erased;
  });
}

int Detach(KrDbDatabase& host, KrDbObjectIdArray const& ids) {
  std::vector<std::wstring> names;
  // The names are copied before the erasing starts, for the messages printed at the end.
  for (KrDbObjectId const id : ids) names.push_back(Block(id)->name());
  NotifyEditor(&KrEditorReactor::referenceSubcommandStarts, static_cast<int>(KrEd::kXrefDetach), ids);
  NotifyEditor(&KrEditorReactor::detachItem, &host, static_cast<int>(KrEd::kXrefBegins), KrDbObjectId());
  for (KrDbObjectId const id : ids) {
    NotifyEditor(&KrEditorReactor::detachItem, &host, static_cast<int>(KrEd::kXrefItemWillChange), id);
    EraseReference(id);
    NotifyEditor(&KrEditorReactor::detachItem, &host, static_cast<int>(KrEd::kXrefItemChanged), id);
  }
  // Run once after all the blocks are erased. This is what drops the detached drawings and
  // whatever only they attached.
  ReferencesOf(host).LoadAll();
  NotifyEditor(&KrEditorReactor::detachItem, &host, static_cast<int>(KrEd::kXrefEnded), KrDbObjectId());
  for (std::wstring const& name : names) Print(L"Detached " + name + L".");
  return kEdNormal;
}

// Reload and unload: the same steps with their own notification, told as
// the host's reload and unload functions tell them.
int ReloadOrUnload(KrDbDatabase& host, KrDbObjectIdArray const& ids, bool reload) {
  ErrorStatus const status = ReloadOrUnloadReferences(host, ids, reload);
  if (status != eOk) {
    Print(L"Cannot " + std::wstring(reload ? L"reload" : L"unload") + L" (status " +
          std::to_wstring(static_cast<int>(status)) + L").");
    return kEdError;
  }
  // Success covers the request as a whole; the line printed for each reference tells how that one
  // ended, for example "A: not found."
  for (KrDbObjectId const id : ids) {
    KrDbBlockTableRecord const* const block = Block(id);
    Print(block->name() + L": " + StatusText(*block) + L".");
  }
  return kEdNormal;
}

// Checks the path before the first notification, so a refused path is never announced. From
// kXrefBegins on, the sequence closes with kXrefEnded or kXrefAborted.
int Repath(KrDbDatabase& host, KrDbObjectId id, std::wstring const& newPath) {
  if (!KrDbBlockTableRecord::IsValidPathName(newPath)) {
    Print(L"Cannot change the path: \"" + newPath + L"\" holds a control character or is too long for a drawing.");
    return kEdError;
  }
  NotifyEditor(&KrEditorReactor::referenceSubcommandStarts, static_cast<int>(KrEd::kXrefPath), KrDbObjectIdArray{id});
  NotifyEditor(&KrEditorReactor::pathItem, static_cast<int>(KrEd::kXrefBegins), id, newPath.c_str());
  NotifyEditor(&KrEditorReactor::pathItem, static_cast<int>(KrEd::kXrefItemWillChange), id, newPath.c_str());
  bool const changed = ChangeBlock(id, [&](KrDbBlockTableRecord& block) {
    return block.setPathName(newPath.c_str()) == eOk;
  });
  // The reload is skipped when the block did not take the path, and eInvalidInput stands in for
  // the missing status.
  ErrorStatus const status = changed ? ReferencesOf(host).Reload({id}) : eInvalidInput;
  if (status != eOk) {
    Print(L"Cannot change the path (status " + std::to_wstring(static_cast<int>(status)) + L").");
    NotifyEditor(&KrEditorReactor::pathItem, static_cast<int>(KrEd::kXrefAborted), id, newPath.c_str());
    return kEdError;
  }
  KrDbBlockTableRecord const* const block = Block(id);
  // Reactors were given the path as typed until now; after the reload they are given the full path
  // it led to.
  std::wstring const fullPath = FullPathOf(host, *block);
  NotifyEditor(&KrEditorReactor::pathItem, static_cast<int>(KrEd::kXrefItemChanged), id, fullPath.c_str());
  NotifyEditor(&KrEditorReactor::pathItem, static_cast<int>(KrEd::kXrefEnded), id, fullPath.c_str());
  Print(block->name() + L": " + newPath + L", " + StatusText(*block) + L".");
  return kEdNormal;
}

int AskNamed(const wchar_t* prompt, KrDbObjectIdArray& ids) { return AskReferenceNames(prompt, ids); }

int CmdXref() {
  std::wstring option;
  // There is no default option, so the fallback is null and an empty answer is refused.
  int const r = AskKeyword(L"Enter an option [Attach/Overlay/Detach/Reload/Unload/Path/Bind]: ",
                           L"Attach Overlay Detach Reload Unload Path Bind", nullptr, option);
  if (r != kEdNormal) return r;
  if (option == L"Attach" || option == L"Overlay") return AskAttach(false, option == L"Overlay");
  KrDbDatabase& host = *CurrentDatabase();
  KrDbObjectIdArray ids;
  if (option == L"Path") {
    if (int const asked = AskNamed(L"Enter name of reference to repath: ", ids); asked != kEdNormal) return asked;
    // Counts references, not names typed: "A,A" is one and passes, while "*" passes only in a
    // drawing with a single reference.
    if (ids.size() != 1) {
      Print(L"Name one reference.");
      return kEdError;
    }
    std::wstring path;
    if (int const asked = Ask(L"Enter new path: ", path); asked != kEdNormal) return asked;
    path = Trimmed(path);
    if (path.empty()) {
      Print(L"A path is needed.");
      return kEdError;
    }
    return Repath(host, ids.front(), path);
  }
  std::wstring const prompt = L"Enter reference name(s) to " + (option == L"Detach"   ? std::wstring(L"detach")
                                                               : option == L"Reload" ? std::wstring(L"reload")
                                                               : option == L"Bind"   ? std::wstring(L"bind")
                                                                                     : std::wstring(L"unload")) +
                              L": ";
  if (int const asked = AskNamed(prompt.c_str(), ids); asked != kEdNormal) return asked;
  if (option == L"Detach") return Detach(host, ids);
  if (option == L"Bind") return BindReferences(host, ids);
  // Unload is the one option left here, so anything but Reload means unload.
  return ReloadOrUnload(host, ids, option == L"Reload");
}

int CmdXattach() { return AskAttach(true, false); }

int CmdInsert() {
  std::wstring name;
  if (int const r = Ask(L"Enter block name: ", name); r != kEdNormal) return r;
  name = Trimmed(name);
  KrDbDatabase& drawing = *CurrentDatabase();
  // An empty name is turned into "not found" without a search. Layout blocks are refused along
  // with unknown names, with the same message.
  KrDbBlockTableRecord* const block = name.empty() ? nullptr : BlockNamed(drawing, name);
  if (block == nullptr || block->isLayout()) {
    Print(L"No block named " + name + L" to insert.");
    return kEdError;
  }
  KrDbObjectId const id = block->objectId();
  if (!AddInstance(drawing, id)) {
    Print(L"Cannot insert " + name + L".");
    return kEdError;
  }
  // A reference with no instance was not loaded; now it is inserted.
  if (block->isFromExternalReference() && block->xrefStatus() == KrDb::kUnreferenced) {
    // The status is tested after the instance is added, and only an unreferenced block is loaded;
    // one the user unloaded stays unloaded.
    ReferencesOf(drawing).Reload({id});
  }
  Print(L"Inserted " + Block(id)->name() + L".");
  return kEdNormal;
}

// Counts erased blocks too, unlike Blocks. After a detach is redone the erased block is still in
// the table, so ResolveAfterUndo goes on to drop its drawing.
bool HasReferenceBlocks(KrDbDatabase const& drawing) {
  auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(drawing.blockTableId()));
  if (table == nullptr) return false;
  for (KrDbObjectId const id : table->recordIds()) {
    KrDbBlockTableRecord const* const block = Block(id);
    if (block != nullptr && block->isFromExternalReference()) return true;
  }
  return false;
}

}  // namespace

// The ids are meaningful only when kEdNormal is returned. A cancel at the prompt is passed on
// unchanged.
int AskReferenceNames(const wchar_t* prompt, KrDbObjectIdArray& ids) {
  std::wstring names;
  if (int const r = Ask(prompt, names); r != kEdNormal) return r;
  return NamedReferences(*CurrentDatabase(), names, ids) ? kEdNormal : kEdError;
}

KrDbDatabase* CurrentReferenceHost() { return CurrentDatabase(); }

// XREF and -XREF share one body, so both ask on the command line.
void AddReferenceCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"XATTACH", L"XATTACH", 0, KrEdCommand::Body(&CmdXattach));
  stack.addCommand(L"KORV", L"-XREF", L"-XREF", 0, KrEdCommand::Body(&CmdXref));
  stack.addCommand(L"KORV", L"XREF", L"XREF", 0, KrEdCommand::Body(&CmdXref));
  stack.addCommand(L"KORV", L"INSERT", L"INSERT", 0, KrEdCommand::Body(&CmdInsert));
}

void ResolveAfterUndo(KrDbDatabase& database) {
  // Undo may have played in a drawing loaded for a reference; the set to resolve belongs to the
  // drawing that hosts it.
  KrDbDatabase* const host = database.xrefHostDatabase() != nullptr ? database.xrefHostDatabase() : &database;
  // A block taken back is out of the table: a drawing that has loaded
  // references may have lost its last reference block.
  if (!HasReferenceBlocks(*host) && ReferencesOf(*host).Databases().empty()) return;
  ReferencesOf(*host).LoadAll();
}

// Does nothing for a drawing that had no file before or was saved into the same folder, since its
// relative paths have the same base as before.
void WarnOfLostReferences(KrDbDatabase& database, std::wstring const& previousFile) {
  if (previousFile.empty()) return;
  std::wstring const before = Util::Path::GetDirectoryName(previousFile);
  std::wstring const now = Util::Path::GetDirectoryName(database.fileName());
  if (SameName(before, now)) return;
  std::wstring lost;
  for (KrDbBlockTableRecord* const block : Blocks(database)) {
    if (!block->isFromExternalReference()) continue;
    std::wstring const& saved = block->pathName();
    // Rooted paths and URLs do not depend on the drawing's folder, so the save cannot have broken
    // them.
    if (Util::Path::IsPathRooted(saved) || Util::Path::IsPathURL(saved)) continue;
    // Only a reference that resolved before and does not now is named. One that was missing
    // already is left out, and so is one that a search from the new folder still finds.
    if (!FindReferenceFile(saved, before).found || FindReferenceFile(saved, now).found) continue;
    lost += (lost.empty() ? L"" : L", ") + block->name() + L" (" + saved + L")";
  }
  if (!lost.empty()) {
    Print(L"Warning: saved in another folder, these relative references no longer resolve: " + lost + L".");
  }
}

namespace {
// Constructed during static initialization, which is how the host learns of these functions
// without this code being called first.
App::CommandSetRegistration const registration{&AddReferenceCommands, &ResolveAfterUndo, &WarnOfLostReferences};
}  // namespace

}  // namespace Korv::Xref
