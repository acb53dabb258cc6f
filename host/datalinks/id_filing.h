#pragma once

// How the data-link classes file an object id: one place, so that every
// class files ids alike. Host-internal.

#include <cstdint>

#include "host/db/dwg_filer.h"
#include "host/db/object_id.h"

namespace Korv::DataLinks {

inline Korv::ErrorStatus WriteId(KrDbDwgFiler* filer, KrDbObjectId id) {
  return filer->writeInt64(static_cast<std::int64_t>(id.value()));
}

inline Korv::ErrorStatus ReadId(KrDbDwgFiler* filer, KrDbObjectId* id) {
  std::int64_t value = 0;
  Korv::ErrorStatus const status = filer->readInt64(&value);
  if (status == Korv::eOk) *id = KrDbObjectId::fromValue(static_cast<std::uint64_t>(value));
  return status;
}

}  // namespace Korv::DataLinks
