/*
 * Hands out the zip writer through a table of functions, with Failure turned into a returned
 * message.
 */
#include "apps/korv/bundle_archive.h"
#include "apps/korv/bundle_writer.h"
#include "apps/korv/failure.h"

namespace {

std::string WriteFolderAsZip(std::string const& folder, std::string const& archive) {
  try {
    // Qualified, since the bare name would find this function itself.
    Korv::Cli::WriteFolderAsZip(folder, archive);
    return {};
  } catch (Korv::Cli::Failure const& failure) {
    return failure.what();
  }
}

}  // namespace

extern "C" Korv::Cli::BundleWriter const* KorvBundleWriter(std::size_t tableSize) {
  static constexpr Korv::Cli::BundleWriter writer{&WriteFolderAsZip};
  // A caller whose table has another size gets null, not a table it would misread.
  return tableSize == sizeof writer ? &writer : nullptr;
}
