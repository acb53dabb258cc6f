// Fuzz target of the drawing reader: any bytes go in; the reader must answer
// a status (never crash, hang or leak), the same status, message and
// drawing whether or not it takes the quick way for plain files, and a
// drawing it accepts must build (at once, or as a reference is, its parts
// made when asked for), save and read back to the same document.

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
  Korv::ErrorStatus const status = Korv::Db::ParseDrawing(text, L"Z:\\fuzz.dwg", contents, error);
  Korv::Db::DrawingContents general;
  std::wstring generalError;
  if (Korv::Db::ParseDrawingGenerally(text, L"Z:\\fuzz.dwg", general, generalError) != status ||
      generalError != error) {
    std::abort();
  }
  if (status != Korv::eOk) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  KrDbDatabase db(false);
  Korv::Db::BuildDrawing(contents, db);
  std::string const saved = Korv::Db::FormatDrawing(db);
  KrDbDatabase generalDb(false);
  Korv::Db::BuildDrawing(general, generalDb, /*defer=*/true);
  if (generalDb.objectCount() != db.objectCount()) std::abort();
  if (Korv::Db::FormatDrawing(generalDb) != saved) std::abort();
  if (generalDb.objectCount() != db.objectCount()) std::abort();
  Korv::Db::DrawingContents again;
  if (Korv::Db::ParseDrawing(saved, L"Z:\\fuzz.dwg", again, error) != Korv::eOk) std::abort();
  KrDbDatabase copy(false);
  Korv::Db::BuildDrawing(again, copy);
  if (Korv::Db::FormatDrawing(copy) != saved) std::abort();
  return 0;
}
