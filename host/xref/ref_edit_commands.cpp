// Editing a reference in place: REFEDIT takes a block of the current
// drawing, an attached drawing (edited as a reference) or one of its own
// blocks (edited in place, no reference), and opens a long transaction of
// that kind for it; REFCLOSE ends it, keeping the changes (Save) or
// dropping them (Discard). While one runs, REFEDITNAME is the block's name.
// One edit at a time per document.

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
#include "host/util/strings.h"

namespace Korv::Xref {
namespace {

using Korv::App::Commands::Ask;
using Korv::App::Commands::Print;

KrApDocument* CurrentDocument() {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}

// The block's kind of edit: 1 for an attached drawing, 0 for a block of
// the drawing's own; -1 when there is no such block.
int EditKind(KrDbDatabase const& database, std::wstring const& name) {
  KrDbBlockTable* table = nullptr;
  if (database.getBlockTable(table, KrDb::kForRead) != eOk) return -1;
  KrDbObjectId id;
  Korv::ErrorStatus const found = table->getAt(name.c_str(), id);
  table->close();
  if (found != eOk) return -1;
  KrDbBlockTableRecord* block = nullptr;
  if (krdbOpenObject(block, id, KrDb::kForRead) != eOk) return -1;
  int const kind = block->isFromExternalReference() ? KrDbLongTransaction::kXrefDb : KrDbLongTransaction::kSameDb;
  block->close();
  return kind;
}

int CmdRefEdit() {
  KrApDocument* const document = CurrentDocument();
  KrApLongTransactionManager* const transactions = krapLongTransactionManagerPtr();
  if (document == nullptr || document->database() == nullptr || transactions == nullptr) return kEdError;
  std::wstring name;
  if (int const r = Ask(L"Select the block to edit in place: ", name); r != kEdNormal) return r;
  name = Util::Trim(name);
  int const kind = EditKind(*document->database(), name);
  if (kind < 0) {
    Print(L"No block named " + name + L".");
    return kEdError;
  }
  KrDbObjectId transaction;
  if (transactions->checkOut(transaction, document, kind, name) != eOk) {
    Print(L"A block is being edited already.");
    return kEdError;
  }
  document->setRefEditName(name);
  Print(L"Editing " + name + L" in place.");
  return kEdNormal;
}

int CmdRefClose() {
  KrApDocument* const document = CurrentDocument();
  KrApLongTransactionManager* const transactions = krapLongTransactionManagerPtr();
  if (document == nullptr || transactions == nullptr) return kEdError;
  if (transactions->currentLongTransactionFor(document).isNull()) {
    Print(L"No block is being edited.");
    return kEdError;
  }
  std::wstring option;
  if (int const r = Ask(L"Enter an option [Save/Discard]: ", option); r != kEdNormal) return r;
  option = Util::Trim(option);
  bool const save = option.empty() || option[0] == L'S' || option[0] == L's';
  if (!save && option[0] != L'D' && option[0] != L'd') return kEdError;
  Korv::ErrorStatus const status =
      save ? transactions->checkIn(document) : transactions->abortLongTransaction(document);
  if (status != eOk) return kEdError;
  document->setRefEditName(L"");
  return kEdNormal;
}

void AddRefEditCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"REFEDIT", L"REFEDIT", 0, KrEdCommand::Body(&CmdRefEdit));
  stack.addCommand(L"KORV", L"REFCLOSE", L"REFCLOSE", 0, KrEdCommand::Body(&CmdRefClose));
}

App::CommandSetRegistration const registration{&AddRefEditCommands};

}  // namespace
}  // namespace Korv::Xref
