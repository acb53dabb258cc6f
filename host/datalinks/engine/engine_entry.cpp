#include "host/datalinks/workbook_engine.h"
#include "host/datalinks/xlsx_writer.h"

// The library is linked with -Bsymbolic-functions: these are its own
// readers, not the host's functions of the same names that open it.
extern "C" Korv::DataLinks::WorkbookEngine const* KorvWorkbookEngine(std::size_t tableSize) {
  static constexpr Korv::DataLinks::WorkbookEngine engine{&Korv::DataLinks::ReadXlsx,
                                                          &Korv::DataLinks::ReplaceXlsxCells};
  return tableSize == sizeof engine ? &engine : nullptr;
}
