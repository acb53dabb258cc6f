// Editing a reference in place, as the host does it: a long transaction of
// the document for the time of the edit.
//
//   REFEDIT <name>            a loaded reference of the current drawing;
//                             starts the document's long transaction (one
//                             at a time) and sets REFEDITNAME
//   REFCLOSE <Save | Discard> ends it: Save writes the reference's drawing
//                             back to its file (checkIn), Discard drops
//                             the edit (abortLongTransaction)
//
// Neither changes the host drawing, so there is nothing to undo.

#include <cstdlib>
#include <string>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/app/long_transaction.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/db/object_table.h"
#include "host/xref/xref_commands.h"
#include "host/xref/xref_graph.h"

namespace Korv::Xref {
namespace {

using Korv::App::Commands::Ask;
using Korv::App::Commands::Print;

KrApDocument* Current() {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}

int CmdRefEdit() {
  KrApDocument* const document = Current();
  KrApLongTransactionManager* const transactions = krapLongTransactionManagerPtr();
  if (document == nullptr || transactions == nullptr) return kEdError;
  if (!transactions->currentLongTransactionFor(document).isNull()) {
    Print(L"A reference is being edited already: REFCLOSE first.");
    return kEdError;
  }
  KrDbObjectIdArray ids;
  if (int const r = AskReferenceNames(L"Enter name of reference to edit: ", ids); r != kEdNormal) return r;
  auto const* const block = ids.size() == 1 ? KrDbBlockTableRecord::cast(Korv::Db::ObjectTable::Find(ids.front()))
                                            : nullptr;
  if (block == nullptr || block->xrefDatabase() == nullptr) {
    Print(block == nullptr ? L"Name one reference." : block->name() + L" is not loaded.");
    return kEdError;
  }
  KrDbObjectId transaction;
  if (transactions->checkOut(transaction, document, KrDbLongTransaction::kXrefDb, block->name()) != Korv::eOk) {
    Print(L"Cannot edit " + block->name() + L".");
    return kEdError;
  }
  document->setRefEditName(block->name());
  Print(L"Editing " + block->name() + L" in place.");
  return kEdNormal;
}

// The loaded drawing of the reference being edited; null when it is gone.
KrDbDatabase* EditedDrawing(KrApDocument const& document) {
  KrDbDatabase const* const host = document.database();
  KrDbObjectId id;
  KrDbBlockTable* table = nullptr;
  if (host->getBlockTable(table, KrDb::kForRead) != Korv::eOk) return nullptr;
  Korv::ErrorStatus const found = table->getAt(document.refEditName().c_str(), id);
  table->close();
  if (found != Korv::eOk) return nullptr;
  auto const* const block = KrDbBlockTableRecord::cast(Korv::Db::ObjectTable::Find(id));
  return block != nullptr ? block->xrefDatabase() : nullptr;
}

int CmdRefClose() {
  KrApDocument* const document = Current();
  KrApLongTransactionManager* const transactions = krapLongTransactionManagerPtr();
  if (document == nullptr || transactions == nullptr) return kEdError;
  if (transactions->currentLongTransactionFor(document).isNull()) {
    Print(L"No reference is being edited.");
    return kEdError;
  }
  kredInitGet(kInitGetNoNull, L"Save Discard");
  wchar_t* text = nullptr;
  int const result = kredGetKword(L"Enter an option [Save/Discard]: ", &text);
  std::wstring const answer = result == kEdNormal && text != nullptr ? text : L"";
  std::free(text);
  if (result != kEdNormal) return result;
  std::wstring const name = document->refEditName();
  if (answer == L"Save") {
    KrDbDatabase* const edited = EditedDrawing(*document);
    const wchar_t* const file = edited != nullptr ? krdbOriginalXrefFullPathFor(edited) : nullptr;
    std::wstring error;
    if (file == nullptr || *file == L'\0' || Korv::Db::WriteDrawingFile(*edited, file, error) != Korv::eOk) {
      // The edit goes on: nothing is lost, the user may discard it.
      Print(L"Cannot save " + name + L" back" + (error.empty() ? L"." : L": " + error + L"."));
      return kEdError;
    }
    transactions->checkIn(document);
  } else {
    transactions->abortLongTransaction(document);
  }
  document->setRefEditName(L"");
  Print((answer == L"Save" ? L"Saved " : L"Discarded the changes to ") + name + L".");
  return kEdNormal;
}

void AddRefEditCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"REFEDIT", L"REFEDIT", 0, KrEdCommand::Body(&CmdRefEdit));
  stack.addCommand(L"KORV", L"REFCLOSE", L"REFCLOSE", 0, KrEdCommand::Body(&CmdRefClose));
}

App::CommandSetRegistration const registration{&AddRefEditCommands};

}  // namespace
}  // namespace Korv::Xref
