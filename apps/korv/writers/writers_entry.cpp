/*
 * Exports zip and PNG writing as a table of function pointers, with the zip writer's Failure
 * turned into returned text.
 */
#include <stb/stb_image_write.h>

#include "apps/korv/bundle_archive.h"
#include "apps/korv/failure.h"
#include "apps/korv/output_writers.h"

namespace {

std::string WriteFolderAsZip(std::string const& folder, std::string const& archive) {
  try {
    Korv::Cli::WriteFolderAsZip(folder, archive);
    // Empty means success.
    return {};
  } catch (Korv::Cli::Failure const& failure) {
    return failure.what();
  }
}

bool WritePng(std::string const& file, int width, int height, unsigned char const* rgba) {
  // Rows must be packed RGBA without padding: width 100 gives a stride of 400 bytes.
  return stbi_write_png(file.c_str(), width, height, 4, rgba, width * 4) != 0;
}

}  // namespace

extern "C" Korv::Cli::OutputWriters const* KorvOutputWriters(std::size_t tableSize) {
  static constexpr Korv::Cli::OutputWriters writers{&WriteFolderAsZip, &WritePng};
  // A caller built with a table of another size gets null instead of misreading the pointers.
  return tableSize == sizeof writers ? &writers : nullptr;
}
