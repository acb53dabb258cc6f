#pragma once

// The CSV tokenizer that the reader and the writer share. Host-internal.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/rx/error_status.h"

namespace Korv::DataLinks {

// Told each field with its row and column (a field's quotes taken off);
// answers false to stop the walk, which then fails with
// eDataLinkSourceTooLarge.
using CsvFieldSink = std::function<bool(std::int32_t row, std::int32_t column, std::string_view field)>;

// eOk, eDataLinkNotASpreadsheet (with the line at fault in `message`) or
// eDataLinkSourceTooLarge.
Korv::ErrorStatus ParseCsv(std::string_view bytes, CsvFieldSink const& sink, std::wstring& message);

}  // namespace Korv::DataLinks
