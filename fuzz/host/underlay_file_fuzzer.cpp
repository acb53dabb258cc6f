// Fuzz target of the underlay files' readers: the input is written to a
// file and read as a DWF or DWFx file (its signature, then the zip package's
// sheets) and as a PDF file (its pages, with and without a password). Every
// read must end in the items or a status with its cause.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/underlays/underlay_formats.h"

namespace {

std::string const& ScratchFile() {
  static std::string const file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::string const folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return folder + "/underlay";
  }();
  return file;
}

void Check(Korv::Underlays::UnderlayItems const& read) {
  if (read.status == Korv::eOk) {
    if (!read.cause.empty()) std::abort();
  } else if (read.cause.empty() || !read.items.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const& file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  Check(Korv::Underlays::ReadDwfSheets(file));
  Check(Korv::Underlays::ReadPdfPages(file, ""));
  Check(Korv::Underlays::ReadPdfPages(file, "secret"));
  return 0;
}
