#pragma once

// A transient object reactor: told about the changes of the objects it is
// added to (KrDbObject::addReactor). The reactor belongs to whoever added
// it; remove it before destroying it. Every notification does nothing unless
// overridden.
//
// While it is told, the object is open for notify: a reactor may open it for
// read but not for write. A reactor may remove itself, or add and remove
// others, from inside a notification; a reactor removed during a round is
// not told in the rest of it.

#include "host/export.h"
#include "host/rx/rx_object.h"

class KrDbObject;

class KORV_HOST_API KrDbObjectReactor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrDbObjectReactor);

 public:
  KrDbObjectReactor() = default;
  ~KrDbObjectReactor() override;

  // The object, opened for write, was closed with cancel(): the changes since
  // it was opened were taken back.
  virtual void cancelled(KrDbObject const* object);
  // The object, opened for write, is about to change for the first time
  // since it was opened (its first assertWriteEnabled()).
  virtual void openedForModify(KrDbObject const* object);
  // The object changed and was closed.
  virtual void modified(KrDbObject const* object);
  // The object was erased (erasing true) or un-erased (false), by a call or
  // by undo (object->isUndoing() tells which).
  virtual void erased(KrDbObject const* object, bool erasing);
  // The object is about to be destroyed: with its database, when a
  // transaction's abort takes its append back, or when the redo record that
  // keeps an object whose append was undone is dropped (a new change, a
  // read of a drawing file). Undo of an append alone does not destroy the
  // object: redo may bring it back, with its reactors. The reactor is
  // dropped after this.
  virtual void goodbye(KrDbObject const* object);
};
