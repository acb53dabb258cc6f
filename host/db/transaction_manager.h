#pragma once

// Transactions of one database. A transaction holds the objects got through
// it open until it ends, and records the state of every object of the
// database before its first change inside it (and every object appended
// inside it), so that aborting puts all of it back: changed objects get
// their state back (their reactors hear "cancelled"), appended objects are
// taken out of the database, erased ones are un-erased.
//
// Transactions nest: ending an inner one hands its objects and records to
// the one around it; only ending the outermost closes the objects and makes
// the changes final. Not copyable; owned by the database.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "host/db/object_id.h"
#include "host/db/open_mode.h"
#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;
class KrDbObject;
class KrDbTransactionManager;

namespace Korv::Db {
struct ObjectAccess;
struct ObjectState;
}

class KORV_HOST_API KrDbTransaction {
 public:
  KrDbTransaction(KrDbTransaction const&) = delete;
  KrDbTransaction& operator=(KrDbTransaction const&) = delete;
  ~KrDbTransaction();

  // The object of `id`, opened in `mode` for the rest of the outermost
  // transaction. Getting an object again answers the same object; asking
  // for write an object got for read upgrades it. The statuses of
  // krdbOpenObject(); an id of another database is eWrongDatabase.
  Korv::ErrorStatus getObject(KrDbObject*& object, KrDbObjectId id, KrDb::OpenMode mode, bool openErased = false);
  KrDbDatabase* database() const noexcept { return database_; }
  // How many objects this transaction holds open.
  int numOpenedObjects() const noexcept { return static_cast<int>(held_.size()); }

 private:
  friend class KrDbTransactionManager;
  friend struct Korv::Db::ObjectAccess;
  KrDbTransaction(KrDbDatabase* database, KrDbTransactionManager* manager);

  KrDbDatabase* database_;
  KrDbTransactionManager* manager_;
  // Held objects in the order got, each once.
  std::vector<KrDbObjectId> held_;
  std::unordered_set<std::uint64_t> heldSet_;
  std::vector<Korv::Db::ObjectState> records_;
  std::unordered_set<std::uint64_t> recorded_;
};

class KORV_HOST_API KrDbTransactionManager {
 public:
  explicit KrDbTransactionManager(KrDbDatabase* database);
  KrDbTransactionManager(KrDbTransactionManager const&) = delete;
  KrDbTransactionManager& operator=(KrDbTransactionManager const&) = delete;
  ~KrDbTransactionManager();

  // A new innermost transaction; it belongs to the manager.
  KrDbTransaction* startTransaction();
  // Ends the innermost transaction (eNoActiveTransactions when none).
  Korv::ErrorStatus endTransaction();
  // Aborts the innermost transaction, putting back what changed inside it.
  Korv::ErrorStatus abortTransaction();
  KrDbTransaction* topTransaction() const noexcept;
  int numActiveTransactions() const noexcept { return static_cast<int>(stack_.size()); }
  // getObject() of the top transaction; eNoActiveTransactions when none.
  Korv::ErrorStatus getObject(KrDbObject*& object, KrDbObjectId id, KrDb::OpenMode mode, bool openErased = false);

 private:
  friend class KrDbTransaction;
  friend struct Korv::Db::ObjectAccess;
  KrDbTransaction* Holder(KrDbObjectId id) const;

  KrDbDatabase* database_;
  std::vector<std::unique_ptr<KrDbTransaction>> stack_;
};
