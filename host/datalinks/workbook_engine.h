#pragma once

// The workbook engine: reading and writing .xlsx packages (libzip and
// pugixml), in a library of its own that the host opens on the first
// workbook it reads or writes (host/util/engine_library.h). Comma-separated
// sources need none of it. Host-internal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/util/engine_library.h"
#include "host/datalinks/spreadsheet.h"

namespace Korv::DataLinks {

struct WorkbookEngine {
  ReadResult (*readXlsx)(std::string_view bytes, std::wstring const& sheet, std::optional<KrCellRange> const& range,
                         ReadLimits const& limits);
  // As ReplaceXlsxCells (host/datalinks/xlsx_writer.h).
  Korv::ErrorStatus (*replaceXlsxCells)(std::string_view bytes, std::wstring const& sheet, KrCellRange const& at,
                                        std::vector<std::vector<std::wstring>> const& values,
                                        ReadLimits const& limits, std::string& out, std::wstring& message);
};

inline constexpr char kWorkbookEngineFile[] = "libkorvhost_workbooks.so";
inline constexpr char kWorkbookEngineEntry[] = "KorvWorkbookEngine";

}  // namespace Korv::DataLinks

// The library's entry (host/datalinks/engine/engine_entry.cpp).
extern "C" KORV_HOST_API Korv::DataLinks::WorkbookEngine const* KorvWorkbookEngine(std::size_t tableSize);
