#pragma once

// Long transactions: work on a set of objects checked out of one drawing
// into another (editing an attached drawing in place is the host's case),
// later checked back in or aborted. The long transaction is an object of the
// document's database, so a reactor finds the document through its id. The
// checking out and in of the work set itself is the reference editing
// commands' part; here is the bracket that everyone can see. Main thread
// only.

#include <string>
#include <vector>

#include "host/db/object.h"
#include "host/db/object_id.h"
#include "host/export.h"
#include "host/rx/error_status.h"
#include "host/rx/rx_object.h"

class KrApDocument;

class KORV_HOST_API KrDbLongTransaction : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbLongTransaction);

 public:
  // The kinds of long transaction.
  enum Type : int {
    kSameDb = 0,  // objects checked out within one drawing
    kXrefDb = 1,  // objects of an attached drawing edited in place
  };

  KrDbLongTransaction() = default;
  KrDbLongTransaction(int type, std::wstring name) : type_(type), name_(std::move(name)) {}

  int type() const noexcept { return type_; }
  std::wstring const& name() const noexcept { return name_; }

 private:
  int type_ = kSameDb;
  std::wstring name_;
};

class KORV_HOST_API KrApLongTransactionReactor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrApLongTransactionReactor);

 public:
  KrApLongTransactionReactor() = default;
  KrApLongTransactionReactor(KrApLongTransactionReactor const&) = delete;
  KrApLongTransactionReactor& operator=(KrApLongTransactionReactor const&) = delete;
  ~KrApLongTransactionReactor() override;

  // The transaction is open (not for write) while each is told.
  virtual void beginCheckOut(KrDbLongTransaction& transaction);
  virtual void endCheckOut(KrDbLongTransaction& transaction);
  virtual void beginCheckIn(KrDbLongTransaction& transaction);
  virtual void endCheckIn(KrDbLongTransaction& transaction);
  virtual void abortLongTransaction(KrDbLongTransaction& transaction);
};

class KORV_HOST_API KrApLongTransactionManager : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrApLongTransactionManager);

 public:
  KrApLongTransactionManager() = default;
  KrApLongTransactionManager(KrApLongTransactionManager const&) = delete;
  KrApLongTransactionManager& operator=(KrApLongTransactionManager const&) = delete;
  ~KrApLongTransactionManager() override;

  // Reactors are told in the order added; they stay the caller's.
  void addReactor(KrApLongTransactionReactor* reactor);
  void removeReactor(KrApLongTransactionReactor* reactor);

  // Starts a long transaction in the document (one at a time per document):
  // tells beginCheckOut and endCheckOut. `id` is the new transaction's.
  // eNoDocument, eInvalidInput when the document has one already.
  Korv::ErrorStatus checkOut(KrDbObjectId& id, KrApDocument* document, int type, std::wstring const& name);
  // Ends the document's long transaction: beginCheckIn, endCheckIn.
  Korv::ErrorStatus checkIn(KrApDocument* document);
  // Drops it: abortLongTransaction.
  Korv::ErrorStatus abortLongTransaction(KrApDocument* document);

  // The document's long transaction; null when none.
  KrDbObjectId currentLongTransactionFor(KrApDocument const* document) const;

 private:
  struct Running {
    KrApDocument const* document;
    KrDbObjectId id;
  };
  Korv::ErrorStatus End(KrApDocument* document, bool checkIn);
  template <typename F>
  void Tell(KrDbObjectId id, F notification);

  std::vector<KrApLongTransactionReactor*> reactors_;
  std::vector<Running> running_;
};

// The session's long-transaction manager; null while no session runs.
KORV_HOST_API KrApLongTransactionManager* krapLongTransactionManagerPtr();

namespace Korv::App::Detail {
KORV_HOST_API void SetLongTransactionManager(KrApLongTransactionManager* manager) noexcept;
}
