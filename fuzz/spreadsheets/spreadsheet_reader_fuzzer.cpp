// libFuzzer target of the data links' spreadsheet readers. Built twice:
// with KORV_FUZZ_XLSX it feeds the workbook package reader, else the CSV
// reader. A mutated zip rarely passes its checksums, so an input whose
// first byte is odd is taken as the sheet part's XML (then, after a line
// "--", the shared strings part's) and packed into a workbook first: the
// zip layer and the XML layer are both fuzzed. Every input must end in a status, with the cells the range holds
// on success and none on failure; anything else (a crash, a sanitizer
// report, a broken promise) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/datalinks/spreadsheet.h"
#ifdef KORV_FUZZ_XLSX
#include "host/datalinks/testing/workbook_builder.h"
#endif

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
  std::string packed;
  std::string_view input = bytes;
  if (size > 0 && (data[0] & 1) != 0) {
    std::string_view const rest = bytes.substr(1);
    std::size_t const split = rest.find("\n--\n");
    auto parts = Korv::DataLinks::Testing::WorkbookParts({{"Doors", {}}});
    parts["xl/worksheets/sheet1.xml"] = std::string(rest.substr(0, split));
    if (split != std::string_view::npos) parts["xl/sharedStrings.xml"] = std::string(rest.substr(split + 4));
    packed = Korv::DataLinks::Testing::ZipParts(parts, true);
    input = packed;
  }
  Check(Korv::DataLinks::ReadXlsx(input, L"", std::nullopt, limits));
  Check(Korv::DataLinks::ReadXlsx(input, L"Doors", range, limits));
#else
  Check(Korv::DataLinks::ReadCsv(bytes, std::nullopt, limits));
  Check(Korv::DataLinks::ReadCsv(bytes, range, limits));
#endif
  return 0;
}
