#pragma once

// The two database reactors of the change monitor that watch references
// and data links being appended to and erased from a watched database:
// Events::XrefInstanceReactor (instances and block table records of
// attached drawings) and Events::DbDependencyReactor (data links). They
// keep no state of their own: what they read and write is the change
// monitor's editor event reactor's. Their appended and erased notifications
// arrive with the dependency reactors' issue; here they exist so that the
// change monitor can attach them.

#include "host/db/database_reactor.h"
#include "xrefservice/export.h"

namespace Events {

class KRX_API XrefInstanceReactor : public KrDbDatabaseReactor {
 public:
  XrefInstanceReactor() = default;

  // The database goes: the change monitor stops watching it (its address
  // may be a later database's), so that nothing is left pointing at it.
  void databaseToBeDestroyed(KrDbDatabase const* database) override;
};

class KRX_API DbDependencyReactor : public KrDbDatabaseReactor {
 public:
  DbDependencyReactor() = default;
};

}  // namespace Events
