#include "host/underlays/underlay_engine.h"

// The library is linked with -Bsymbolic-functions: these are its own
// readers, not the host's functions of the same names that open it.
extern "C" Korv::Underlays::UnderlayEngine const* KorvUnderlayEngine(std::size_t tableSize) {
  static constexpr Korv::Underlays::UnderlayEngine engine{&Korv::Underlays::ReadPdfPages,
                                                          &Korv::Underlays::ReadDwfSheets};
  return tableSize == sizeof engine ? &engine : nullptr;
}
