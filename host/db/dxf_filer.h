#pragma once

// The host's exchange-format filer. The headless host exchanges drawings
// only in its own drawing files, so no concrete filer of this kind exists;
// the interface is here because objects file to it (KrDbObject::dxfOutFields),
// and an object with no exchange form answers the filer's status unchanged.

#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

class KORV_HOST_API KrDbDxfFiler {
 public:
  KrDbDxfFiler() = default;
  KrDbDxfFiler(KrDbDxfFiler const&) = delete;
  KrDbDxfFiler& operator=(KrDbDxfFiler const&) = delete;
  virtual ~KrDbDxfFiler();

  virtual Korv::ErrorStatus filerStatus() const = 0;
  // A group: its code and its text.
  virtual Korv::ErrorStatus writeItem(int groupCode, std::wstring const& value) = 0;
  virtual Korv::ErrorStatus readItem(int* groupCode, std::wstring* value) = 0;
};
