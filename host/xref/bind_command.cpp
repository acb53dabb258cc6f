/*
 * Turns attached references into ordinary blocks of the host drawing. CmdBind asks for names and
 * hands their ids to BindReferences, which checks the whole list before it changes anything, then
 * runs Merge on each with editor notifications around it. Merge creates the renamed blocks first,
 * fills them second and converts the reference's own block last. ResolveAfterUndo then brings the
 * set of loaded drawings in line with the blocks.
 */
#include "host/xref/bind_command.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object_table.h"
#include "host/xref/xref_commands.h"

using Korv::Db::ObjectTable;

namespace Korv::Xref {
namespace {

using Korv::App::Commands::NotifyEditor;
using Korv::App::Commands::Print;

// Looks the record up without opening it, so callers have nothing to close. Changes go through
// krdbOpenObject instead.
KrDbBlockTableRecord* Block(KrDbObjectId id) { return KrDbBlockTableRecord::cast(ObjectTable::Find(id)); }

// Layouts are included, so callers that don't want them filter them out; erased blocks are not.
// The list is empty when the drawing has no block table.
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

// Why the reference cannot be bound; empty when it can.
std::wstring WhyNotBindable(KrDbBlockTableRecord const& block) {
  KrDbDatabase const* const loaded = block.xrefDatabase();
  if (loaded == nullptr) return block.name() + L" is not loaded.";
  // One nested reference is enough to refuse: with Site attaching Grid, the message names both.
  for (KrDbBlockTableRecord const* const inner : Blocks(*loaded)) {
    if (inner->isFromExternalReference()) return block.name() + L" attaches " + inner->name() + L": bind that first.";
  }
  return {};
}

// Where each block of the bound drawing goes in the host drawing.
using BlockMap = std::map<KrDbObjectId, KrDbObjectId>;

// Copies the block references of `from` into `to` (open for write),
// inserting the host's copies of the blocks they inserted.
bool CopyInsertions(KrDbBlockTableRecord const& from, KrDbBlockTableRecord& to, BlockMap const& blocks) {
  for (KrDbObjectId const id : from.entityIds()) {
    auto const* const insertion = KrDbBlockReference::cast(ObjectTable::Find(id));
    if (insertion == nullptr || insertion->isErased()) continue;
    // The insertion points at a block of the bound drawing; the map gives the host's block to
    // insert in its place.
    auto const target = blocks.find(insertion->blockTableRecord());
    if (target == blocks.end()) continue;
    auto copy = std::make_unique<KrDbBlockReference>(target->second);
    KrDbObjectId copied;
    if (to.appendKrDbEntity(copied, copy.get()) != Korv::eOk) return false;
    // Once appended, the copy belongs to the drawing, so the pointer gives it up and only closes
    // it. Until then a failed append frees it.
    copy.release()->close();
  }
  return true;
}

// Merges the bound drawing into the host drawing; each change is recorded
// for undo as any change is.
bool Merge(KrDbDatabase& host, KrDbObjectId referenceId) {
  // Expects a loaded reference: BindReferences has checked that before calling.
  KrDbBlockTableRecord* const reference = Block(referenceId);
  KrDbDatabase const* const bound = reference->xrefDatabase();

  KrDbBlockTable* table = nullptr;
  if (host.getBlockTable(table, KrDb::kForWrite) != Korv::eOk) return false;
  BlockMap blocks;
  // Blocks are made in one pass and filled in a second, because a block may insert another that
  // comes later in the table. The map must be complete before the first CopyInsertions.
  std::vector<std::pair<KrDbBlockTableRecord const*, KrDbObjectId>> made;
  bool ok = true;
  for (KrDbBlockTableRecord const* const inner : Blocks(*bound)) {
    if (inner->isLayout()) continue;
    // A name taken already gets the next number, as the host's binds do.
    std::wstring name;
    // For Door in Plan the first try is "Plan$0$Door"; if the table has that, "Plan$1$Door"
    // follows. The empty name forces the first round, and numbering restarts at 0 for each block.
    for (int n = 0; name.empty() || table->has(name.c_str()); ++n) {
      name = reference->name() + L"$" + std::to_wstring(n) + L"$" + inner->name();
    }
    auto block = std::make_unique<KrDbBlockTableRecord>();
    block->setName(name.c_str());
    KrDbObjectId id;
    if (table->add(id, block.get()) != Korv::eOk) {
      ok = false;
      // Leaves the loop instead of returning, so that the table is closed first.
      break;
    }
    block.release()->close();
    blocks[inner->objectId()] = id;
    made.emplace_back(inner, id);
  }
  table->close();
  if (!ok) return false;

  for (auto const& [inner, id] : made) {
    KrDbBlockTableRecord* copy = nullptr;
    if (krdbOpenObject(copy, id, KrDb::kForWrite) != Korv::eOk) return false;
    ok = CopyInsertions(*inner, *copy, blocks);
    copy->close();
    if (!ok) return false;
  }

  // The attached model space goes into the reference's own block. That block keeps its id, so the
  // instances that point at it stay as they are.
  KrDbBlockTableRecord const* const boundSpace = Block(bound->modelSpaceId());
  KrDbBlockTableRecord* block = nullptr;
  if (boundSpace == nullptr || krdbOpenObject(block, referenceId, KrDb::kForWrite) != Korv::eOk) return false;
  // The order counts: the path and the overlay flag change only after the insertions are copied.
  // The block is closed whatever the outcome.
  ok = CopyInsertions(*boundSpace, *block, blocks) && block->setPathName(L"") == Korv::eOk &&
       block->setIsOverlay(false) == Korv::eOk;
  block->close();
  return ok;
}

int CmdBind() {
  KrDbObjectIdArray ids;
  // A result other than kEdNormal goes back to the caller as it is, and nothing is bound.
  if (int const asked = AskReferenceNames(L"Enter reference name(s) to bind: ", ids); asked != kEdNormal) return asked;
  KrDbDatabase* const host = CurrentReferenceHost();
  return host != nullptr ? BindReferences(*host, ids) : kEdError;
}

void AddBindCommand(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"BIND", L"BIND", 0, KrEdCommand::Body(&CmdBind));
}

// Constructed during static initialization, it hands over AddBindCommand, which nothing else here
// calls.
App::CommandSetRegistration const registration{&AddBindCommand};

}  // namespace

int BindReferences(KrDbDatabase& host, KrDbObjectIdArray const& blocks) {
  // The whole list is checked before any merge, so one bad entry refuses all: asking for Plan and
  // Site binds neither, because Site attaches Grid. No notification has been sent by then.
  for (KrDbObjectId const id : blocks) {
    KrDbBlockTableRecord const* const block = Block(id);
    if (block == nullptr || block->database() != &host || !block->isFromExternalReference()) {
      Print(L"Not a reference of this drawing.");
      return kEdError;
    }
    if (std::wstring const why = WhyNotBindable(*block); !why.empty()) {
      Print(L"Cannot bind " + why);
      return kEdError;
    }
  }
  NotifyEditor(&KrEditorReactor::referenceSubcommandStarts, static_cast<int>(KrEd::kXrefBind), blocks);
  // The begin, abort and end notices carry a null id, as they concern the whole bind and not one
  // block.
  NotifyEditor(&KrEditorReactor::bindItem, &host, static_cast<int>(KrEd::kXrefBegins), KrDbObjectId());
  std::wstring names;
  for (KrDbObjectId const id : blocks) {
    NotifyEditor(&KrEditorReactor::bindItem, &host, static_cast<int>(KrEd::kXrefItemWillChange), id);
    NotifyEditor(&KrEditorReactor::bindItem, &host, static_cast<int>(KrEd::kXrefBinding), id);
    // Copied before the merge, for the messages that follow it.
    std::wstring const name = Block(id)->name();
    if (!Merge(host, id)) {
      Print(L"Cannot bind " + name + L".");
      NotifyEditor(&KrEditorReactor::bindItem, &host, static_cast<int>(KrEd::kXrefAborted), KrDbObjectId());
      return kEdError;
    }
    NotifyEditor(&KrEditorReactor::bindItem, &host, static_cast<int>(KrEd::kXrefItemChanged), id);
    names += (names.empty() ? L"" : L", ") + name;
  }
  // The bound blocks are references no more: their drawings go, and what
  // only they attached.
  ResolveAfterUndo(host);
  // Sent after ResolveAfterUndo, so listeners hear of the end once the loaded drawings are
  // settled.
  NotifyEditor(&KrEditorReactor::bindItem, &host, static_cast<int>(KrEd::kXrefEnded), KrDbObjectId());
  Print(L"Bound " + names + L".");
  return kEdNormal;
}

}  // namespace Korv::Xref
