#pragma once

// The host application's services as the drawing database sees them: which
// database is the working one, and the URL test that path handling relies on.

#include <string_view>

#include "host/export.h"

class KrDbDatabase;

class KORV_HOST_API KrDbHostApplicationServices {
 public:
  KrDbHostApplicationServices() = default;
  KrDbHostApplicationServices(KrDbHostApplicationServices const&) = delete;
  KrDbHostApplicationServices& operator=(KrDbHostApplicationServices const&) = delete;
  virtual ~KrDbHostApplicationServices();

  // The database that host operations without a database argument work on;
  // null when none is set. A database that is destroyed stops being it.
  KrDbDatabase* workingDatabase() const noexcept { return working_; }
  void setWorkingDatabase(KrDbDatabase* database) noexcept { working_ = database; }

  // True for a URL: a scheme of two or more characters (a letter, then
  // letters, digits, "+", "-" or "."), then "://", then at least one
  // character. "C:\a" and "\\server\share" are not URLs. Null is not.
  virtual bool isURL(const wchar_t* path) const;

 private:
  KrDbDatabase* working_ = nullptr;
};

// The process's services object; never null.
KORV_HOST_API KrDbHostApplicationServices* krdbHostApplicationServices();
