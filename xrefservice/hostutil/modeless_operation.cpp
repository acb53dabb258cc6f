/*
 * Runs one modeless operation as the lifetime of a shared State. The constructor records in flags
 * which steps took effect, and the destructor reads those flags, and the status set meanwhile, to
 * decide what to close. ModelessOperation itself only forwards to the State its copies share.
 */
#include "xrefservice/hostutil/modeless_operation.h"

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor_functions.h"
#include "host/app/system_registry.h"
#include "host/db/transaction_manager.h"
#include "xrefservice/hostutil/undo_switch.h"
#include "xrefservice/module_registry/module_registry.h"

namespace Coffra {

// The operation itself; its destructor is the end of the operation.
struct ModelessOperation::State {
  State(KrApDocument& document, std::wstring const& globalName, std::wstring const& localName, bool keepUndo);
  State(State const&) = delete;
  State& operator=(State const&) = delete;
  ~State();

  // Not owned: the document may be closed before the operation ends.
  KrApDocument* document;
  // A copy, since the end message needs the name after the constructor's argument may be gone.
  std::wstring name;
  bool locked = false;
  bool transactionStarted = false;
  bool keepUndo;
  // Starts as success, so a caller that never sets a status gets its transaction ended, not
  // aborted.
  Korv::ErrorStatus status = Korv::eOk;
  KrxUtil::Detail::UndoSwitch undo;
};

ModelessOperation::State::State(KrApDocument& doc, std::wstring const& globalName, std::wstring const& localName,
                                bool keep)
    : document(&doc), name(globalName), keepUndo(keep) {
  if (!keepUndo) undo.Off(doc);
  if (KrApDocManager* const manager = krDocManagerPtr()) {
    // Stays false without a manager or on any status but eOk, and the destructor then skips the
    // unlock.
    locked = manager->lockDocument(&doc, KrAp::kDocLockWrite, name.c_str(), localName.c_str(), false) == Korv::eOk;
  }
  // The mechanical engine runs its own transactions around such work.
  if (!krrxServiceIsRegistered(Module::GetServiceName(Module::kKrme))) {
    KrDbTransactionManager* const transactions = doc.transactionManager();
    // An active transaction belongs to someone else, who decides how it ends.
    if (transactions != nullptr && transactions->numActiveTransactions() == 0) {
      transactionStarted = transactions->startTransaction() != nullptr;
    }
  }
  kredSendModelessOperationStart(name.c_str());
}

ModelessOperation::State::~State() {
  KrApDocManager* const manager = krDocManagerPtr();
  // Asked before the pointer is dereferenced: for a document closed meanwhile, only the end
  // message is sent.
  bool const open = manager != nullptr && manager->isDocument(document);
  if (transactionStarted && open) {
    if (KrDbTransactionManager* const transactions = document->transactionManager()) {
      if (status == Korv::eOk) {
        transactions->endTransaction();
      } else {
        transactions->abortTransaction();
      }
    }
  }
  kredSendModelessOperationEnded(name.c_str());
  if (locked && open) manager->unlockDocument(document);
  // Tests the same keepUndo as the constructor, so Restore runs only after an Off.
  if (!keepUndo && open) undo.Restore(*document);
}

ModelessOperation::ModelessOperation(KrApDocument& document, std::wstring const& globalName,
                                     std::wstring const& localName, bool keepUndo)
    : state_(std::make_shared<State>(document, globalName, localName, keepUndo)) {}

ModelessOperation::~ModelessOperation() = default;

Korv::ErrorStatus ModelessOperation::operationStatus() const noexcept { return state_->status; }

void ModelessOperation::setOperationStatus(Korv::ErrorStatus status) noexcept { state_->status = status; }

KrApDocument const& ModelessOperation::document() const noexcept { return *state_->document; }

}  // namespace Coffra
