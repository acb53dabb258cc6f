// libFuzzer target of the data links' spreadsheet readers. Built twice:
// with KORV_FUZZ_XLSX it feeds the workbook package reader, else the CSV
// reader. Every input must end in a status, with the cells the range holds
// on success and none on failure; anything else (a crash, a sanitizer
// report, a broken promise) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/datalinks/spreadsheet.h"

namespace {

void Check(Korv::DataLinks::ReadResult const& result) {
  if (result.status == Korv::eOk) {
    if (static_cast<std::int64_t>(result.data.cells.size()) != result.data.range.cellCount()) std::abort();
  } else if (!result.data.cells.empty() || result.message.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view const bytes(reinterpret_cast<const char*>(data), size);
  Korv::DataLinks::ReadLimits limits;
  limits.maxUnpackedBytes = 8u << 20;
  limits.maxCells = 1 << 16;
  auto const range = Korv::DataLinks::ParseCellRange(L"B2:D9");
#ifdef KORV_FUZZ_XLSX
  Check(Korv::DataLinks::ReadXlsx(bytes, L"", std::nullopt, limits));
  Check(Korv::DataLinks::ReadXlsx(bytes, L"Doors", range, limits));
#else
  Check(Korv::DataLinks::ReadCsv(bytes, std::nullopt, limits));
  Check(Korv::DataLinks::ReadCsv(bytes, range, limits));
#endif
  return 0;
}
