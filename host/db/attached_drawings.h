#pragma once

// What a host drawing's database holds of the drawings it attaches, as the
// database layer sees it. The loading itself (searching for files, reading
// them, the reference graph) is the attached-drawings feature's
// (host/xref/reference_set.h), a layer above this one: it registers how a
// host drawing's set is made, and the database makes it on first use, asks
// it to load once the drawing is read, and asks which databases it holds.

#include <memory>

#include "host/export.h"

class KrDbDatabase;

namespace Korv::Db {

class KORV_HOST_API AttachedDrawings {
 public:
  AttachedDrawings() = default;
  AttachedDrawings(AttachedDrawings const&) = delete;
  AttachedDrawings& operator=(AttachedDrawings const&) = delete;
  virtual ~AttachedDrawings();

  // Loads the host drawing's references; called when it has been read.
  virtual void LoadAll() = 0;
  // True when `database` is one of the drawings loaded for the host drawing.
  virtual bool Holds(KrDbDatabase const* database) const = 0;
};

using AttachedDrawingsMaker = std::unique_ptr<AttachedDrawings> (*)(KrDbDatabase& host);

// Set once, when the host library is loaded, by the attached-drawings
// feature. Without one, a drawing loads no references.
KORV_HOST_API void SetAttachedDrawingsMaker(AttachedDrawingsMaker maker);

// The set that holds `database`: its host drawing's when it was loaded as a
// reference, else its own (made on first use). Null for null, or when no
// maker is set.
KORV_HOST_API AttachedDrawings* AttachedDrawingsOf(KrDbDatabase const* database);

}  // namespace Korv::Db
