// Fuzz target of the drawing reader: any bytes go in; the reader must answer
// a status (never crash, hang or leak), and a drawing it accepts must build,
// save and read back to the same document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/testing/sample_object.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  // Objects of a module's class take the pseudo-constructor path.
  static KrRxClass* const sample = Korv::Testing::SampleObject::Register();
  (void)sample;
  std::string const text(reinterpret_cast<char const*>(data), size);
  Korv::Db::DrawingContents contents;
  std::wstring error;
  if (Korv::Db::ParseDrawing(text, L"Z:\\fuzz.dwg", contents, error) != Korv::eOk) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  KrDbDatabase db(false);
  Korv::Db::BuildDrawing(contents, db);
  std::string const saved = Korv::Db::FormatDrawing(db);
  Korv::Db::DrawingContents again;
  if (Korv::Db::ParseDrawing(saved, L"Z:\\fuzz.dwg", again, error) != Korv::eOk) std::abort();
  KrDbDatabase copy(false);
  Korv::Db::BuildDrawing(again, copy);
  if (Korv::Db::FormatDrawing(copy) != saved) std::abort();
  return 0;
}
