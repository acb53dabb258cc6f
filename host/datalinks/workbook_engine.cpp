/*
 * Forwards reading and cell replacement to the function table of the engine library, so callers
 * use ordinary functions and need not know whether the library could be opened. When there is no
 * engine, both report the same status with a message from the loader.
 */
#include "host/datalinks/workbook_engine.h"

#include "host/datalinks/xlsx_writer.h"

// The workbook functions as the host library offers them: each call goes to
// the engine library, opened on the first.
namespace Korv::DataLinks {
namespace {

Util::EngineLoad<WorkbookEngine> const& Engine() {
  return Util::LoadEngine<WorkbookEngine>(kWorkbookEngineFile, kWorkbookEngineEntry);
}

std::wstring WithoutEngine() { return Engine().CannotBeReadHere(); }

}  // namespace

ReadResult ReadXlsx(std::string_view bytes, std::wstring const& sheet, std::optional<KrCellRange> const& range,
                    ReadLimits const& limits) {
  // Without an engine the bytes are not looked at, and only the status and message of the result
  // are set.
  if (Engine().engine == nullptr) {
    ReadResult result;
    result.status = Korv::eDataLinkSourceUnreadable;
    result.message = WithoutEngine();
    return result;
  }
  return Engine().engine->readXlsx(bytes, sheet, range, limits);
}

Korv::ErrorStatus ReplaceXlsxCells(std::string_view bytes, std::wstring const& sheet, KrCellRange const& at,
                                   std::vector<std::vector<std::wstring>> const& values, ReadLimits const& limits,
                                   std::string& out, std::wstring& message) {
  // This path leaves `out` untouched, so callers must check the status before using it.
  if (Engine().engine == nullptr) {
    message = WithoutEngine();
    return Korv::eDataLinkSourceUnreadable;
  }
  return Engine().engine->replaceXlsxCells(bytes, sheet, at, values, limits, out, message);
}

}  // namespace Korv::DataLinks
