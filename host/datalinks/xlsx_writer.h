#pragma once

// Writing cells into one sheet of a workbook package. Host-internal.

#include <string>
#include <string_view>
#include <vector>

#include "host/datalinks/spreadsheet.h"

namespace Korv::DataLinks {

// The package `bytes` with `values` written into the sheet from `at`'s
// top-left cell on (texts that read as numbers as numbers, the rest as
// inline texts), every other part and cell kept; into `out`. A failure
// answers the reader's statuses with `message`.
Korv::ErrorStatus ReplaceXlsxCells(std::string_view bytes, std::wstring const& sheet, KrCellRange const& at,
                                   std::vector<std::vector<std::wstring>> const& values, ReadLimits const& limits,
                                   std::string& out, std::wstring& message);

}  // namespace Korv::DataLinks
