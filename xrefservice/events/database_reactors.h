#pragma once

// The two database reactors of the change monitor that watch references
// and data links being appended to and erased from a watched database:
// Events::XrefInstanceReactor (instances and block table records of
// attached drawings) and Events::DbDependencyReactor (data links). They
// keep no state of their own: what they read and write is the change
// monitor's editor event reactor's. A new instance of an attached drawing
// is reported at once (collected during a paste); erasures are collected
// and judged when the command ends. A new data link is reported as created
// and watched, an erased one as removed.

#include "host/db/database_reactor.h"
#include "xrefservice/export.h"

namespace Events {

class KRX_API XrefInstanceReactor : public KrDbDatabaseReactor {
 public:
  XrefInstanceReactor() = default;

  void objectAppended(KrDbDatabase const* database, KrDbObject const* object) override;
  void objectErased(KrDbDatabase const* database, KrDbObject const* object, bool erased) override;

  // The database goes: the change monitor stops watching it (its address
  // may be a later database's), so that nothing is left pointing at it.
  void databaseToBeDestroyed(KrDbDatabase const* database) override;
};

class KRX_API DbDependencyReactor : public KrDbDatabaseReactor {
 public:
  DbDependencyReactor() = default;

  void objectAppended(KrDbDatabase const* database, KrDbObject const* object) override;
  void objectErased(KrDbDatabase const* database, KrDbObject const* object, bool erased) override;
};

}  // namespace Events
