#pragma once

// A database reactor: told about the objects of the databases it is added
// to (KrDbDatabase::addReactor). It belongs to whoever added it; remove it
// before destroying it. Every notification does nothing unless overridden.
// The object passed is open (for write or notify) while the reactor is told;
// a reactor may remove itself from inside a notification.

#include "host/export.h"
#include "host/rx/rx_object.h"

class KrDbDatabase;
class KrDbObject;

class KORV_HOST_API KrDbDatabaseReactor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrDbDatabaseReactor);

 public:
  KrDbDatabaseReactor() = default;
  ~KrDbDatabaseReactor() override;

  // The object was added to the database (it is open for write).
  virtual void objectAppended(KrDbDatabase const* database, KrDbObject const* object);
  // Undo took the object's append back (object->isUndoing() is true). The
  // object leaves the database after this: kept out for redo, or destroyed
  // (its reactors hear goodbye) when a transaction's abort or a failed
  // command took the append back.
  virtual void objectUnAppended(KrDbDatabase const* database, KrDbObject const* object);
  // Redo put back an object whose append undo took back: the same object
  // under the same id (object->isUndoing() is true, the object readable).
  virtual void objectReAppended(KrDbDatabase const* database, KrDbObject const* object);
  // Open for write, about to change for the first time since it was opened.
  virtual void objectOpenedForModify(KrDbDatabase const* database, KrDbObject const* object);
  // Changed and closed.
  virtual void objectModified(KrDbDatabase const* database, KrDbObject const* object);
  // Erased (erased true) or un-erased (false); object->isUndoing() tells
  // whether undo did it.
  virtual void objectErased(KrDbDatabase const* database, KrDbObject const* object, bool erased);
  // The database was read from a file, replacing what it held.
  virtual void databaseConstructed(KrDbDatabase const* database);
  // The database is about to be destroyed; the reactor is dropped after this.
  virtual void databaseToBeDestroyed(KrDbDatabase const* database);
  // The database was saved to the file named.
  virtual void databaseSaved(KrDbDatabase const* database, const wchar_t* fileName);
};
