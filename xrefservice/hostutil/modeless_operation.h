#pragma once

// Brackets work on a document from modeless code the way the host expects:
// the constructor switches undo recording off (unless keepUndo), locks the
// document for writing under the operation's names, starts a transaction of
// its own (unless one is active, or the mechanical engine is present, which
// manages its own) and tells the host a modeless operation starts; the end
// of the operation ends that transaction when the operation status is eOk
// and aborts it otherwise, tells the host the operation ended, unlocks and
// puts undo recording back, in that order.
//
// The lock's outcome is not reported; without a lock the start and end are
// still told. Copies share one operation: a copy carries the same document,
// names and status (setting the status on one sets it for all), and the
// operation ends when the last copy goes, so nothing is unlocked or ended
// twice. Main thread only.

#include <memory>
#include <string>

#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrApDocument;

namespace Coffra {

class KRX_API ModelessOperation {
 public:
  ModelessOperation(KrApDocument& document, std::wstring const& globalName, std::wstring const& localName,
                    bool keepUndo = true);
  ModelessOperation(ModelessOperation const&) = default;
  ModelessOperation& operator=(ModelessOperation const&) = default;
  ~ModelessOperation();

  Korv::ErrorStatus operationStatus() const noexcept;
  // Decides how the operation's own transaction ends: eOk ends it, anything
  // else aborts it.
  void setOperationStatus(Korv::ErrorStatus status) noexcept;
  KrApDocument const& document() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Coffra
