#pragma once

// Writing a finished bundle folder out as one zip archive (libzip): every
// regular file below the folder, by its path relative to it with '/' between
// folders, compressed, in name order, each with its last write time. The
// archive is written to a temporary file beside `archive`, flushed, and
// renamed over it only when whole, so that a failure leaves no archive (and
// an older one, when replaced, as it was).

#include <filesystem>

namespace Korv::Cli {

// Throws Failure naming the archive and the cause.
void WriteFolderAsZip(std::filesystem::path const& folder, std::filesystem::path const& archive);

}  // namespace Korv::Cli
