#pragma once

// The client's answer to whether the system reports on a database: the
// Coffra add-in gives one to Events::RefEdit::Initialize and to
// Events::ChangeMonitor::SetEnabler. The system keeps only the pointer; the
// client keeps the object alive while it is set and sets another (or none)
// before it goes.

#include "xrefservice/export.h"

class KrDbDatabase;

namespace Service {

class KRX_API IEnabler {
 public:
  IEnabler() = default;
  IEnabler(IEnabler const&) = default;
  IEnabler& operator=(IEnabler const&) = default;
  virtual ~IEnabler();

  // True when the system reports on `database` (null included, as the
  // client sees fit).
  virtual bool IsEnabled(const KrDbDatabase* database) const = 0;
};

// Whether a change in `database` is reported: always without an enabler.
inline bool Reports(IEnabler const* enabler, const KrDbDatabase* database) {
  return enabler == nullptr || enabler->IsEnabled(database);
}

}  // namespace Service
