#pragma once

// korv pack's zip writer (libzip) lives in a library of its own, opened
// when an archive is written, so that korv's other commands never map
// libzip and what it brings. It lies beside the host library and is opened
// as the host opens its engines (host/app/engine_library.h).

#include <cstddef>
#include <string>

#include "host/export.h"

namespace Korv::Cli {

struct BundleWriter {
  // WriteFolderAsZip (apps/korv/bundle_archive.h); answers the failure's
  // message, empty on success: korv's Failure does not cross the library's
  // edge.
  std::string (*writeFolderAsZip)(std::string const& folder, std::string const& archive);
};

inline constexpr char kBundleWriterFile[] = "libkorv_bundles.so";
inline constexpr char kBundleWriterEntry[] = "KorvBundleWriter";

}  // namespace Korv::Cli

// The library's entry (apps/korv/bundles/bundle_writer_entry.cpp).
extern "C" KORV_HOST_API Korv::Cli::BundleWriter const* KorvBundleWriter(std::size_t tableSize);
