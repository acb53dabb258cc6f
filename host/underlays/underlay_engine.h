#pragma once

// The underlay files' engine: PDF pages (poppler) and DWFx sheets (libzip),
// in a library of its own that the host opens on the first underlay file it
// reads (host/util/engine_library.h). Host-internal.

#include <cstddef>
#include <string>

#include "host/util/engine_library.h"
#include "host/underlays/underlay_formats.h"

namespace Korv::Underlays {

struct UnderlayEngine {
  UnderlayItems (*readPdfPages)(std::string const& native, std::string const& password);
  UnderlayItems (*readDwfSheets)(std::string const& native);
};

inline constexpr char kUnderlayEngineFile[] = "libkorvhost_underlays.so";
inline constexpr char kUnderlayEngineEntry[] = "KorvUnderlayEngine";

}  // namespace Korv::Underlays

// The library's entry (host/underlays/engine/engine_entry.cpp).
extern "C" KORV_HOST_API Korv::Underlays::UnderlayEngine const* KorvUnderlayEngine(std::size_t tableSize);
