#pragma once

// korv's writers of files in formats of their own, zip bundles for korv
// pack (libzip) and PNG pictures for korv preview (stb_image_write), live
// in a library of their own, libkorv_writers.so, opened when such a file is
// written, so that korv's other commands never map those libraries and
// what they bring. It lies beside the host library and is opened as the
// host opens its engines (host/util/engine_library.h).

#include <cstddef>
#include <string>

#include "host/export.h"

namespace Korv::Cli {

struct OutputWriters {
  // WriteFolderAsZip (apps/korv/bundle_archive.h); answers the failure's
  // message, empty on success: korv's Failure does not cross the library's
  // edge.
  std::string (*writeFolderAsZip)(std::string const& folder, std::string const& archive);
  // Writes 8-bit RGBA pixels, rows top down, as a PNG file; false when it
  // cannot be written.
  bool (*writePng)(std::string const& file, int width, int height, unsigned char const* rgba);
};

inline constexpr char kOutputWritersFile[] = "libkorv_writers.so";
inline constexpr char kOutputWritersEntry[] = "KorvOutputWriters";

// The writers, opening the library on the first call. Throws Failure naming
// `file` (the file to be written) when the library cannot be opened.
OutputWriters const& WritersFor(std::string const& file);

}  // namespace Korv::Cli

// The library's entry (apps/korv/writers/writers_entry.cpp).
extern "C" KORV_HOST_API Korv::Cli::OutputWriters const* KorvOutputWriters(std::size_t tableSize);
