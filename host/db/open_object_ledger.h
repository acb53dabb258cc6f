#pragma once

// The open-object ledger: the host counts every object that is open (for
// read, write or notify) in any database of the process. After a request or
// a command nothing may be left open; tests assert it (host/testing/).
// Objects that are in no database yet are not counted.

#include <cstddef>
#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/export.h"

class KrDbObject;

namespace Korv::Db {

struct KORV_HOST_API OpenObjectEntry {
  KrDbObjectId id;
  std::wstring className;
  int readers = 0;
  bool forWrite = false;
  bool forNotify = false;
};

class KORV_HOST_API OpenObjectLedger {
 public:
  // How many objects are open now.
  static std::size_t OpenCount() noexcept;
  // The open objects, by id.
  static std::vector<OpenObjectEntry> OpenObjects();
  // One line per open object, "KrDbBlockTableRecord 42: write", for a test
  // failure message; empty when none is open.
  static std::wstring Describe();

  // How many objects were destroyed with their database while still open,
  // since the process started: an open that was never closed, which the
  // open count alone no longer shows once the database is gone.
  static std::size_t AbandonedCount() noexcept;
  // One line per such object (the latest ones), as Describe().
  static std::wstring DescribeAbandoned();

  // Host-internal: an object became open, or closed completely; or it is
  // being destroyed with its database, open or not.
  static void Opened(KrDbObject const* object);
  static void Closed(KrDbObject const* object) noexcept;
  static void Destroyed(KrDbObject const* object) noexcept;
};

}  // namespace Korv::Db
