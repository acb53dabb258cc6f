/*
 * Forwards the archive call to the zip library and turns both ways it can fail, a library that
 * does not open and a non-empty message, into Failure.
 */
#include "apps/korv/bundle_archive.h"
#include "apps/korv/bundle_writer.h"
#include "apps/korv/failure.h"
#include "host/app/engine_library.h"
#include "host/util/strings.h"

namespace Korv::Cli {

void WriteFolderAsZip(std::filesystem::path const& folder, std::filesystem::path const& archive) {
  // Static, so the library is loaded on the first call and the result, even a failed one, is kept
  // for later calls.
  static App::EngineLoad<BundleWriter> const loaded =
      App::LoadEngine<BundleWriter>(kBundleWriterFile, kBundleWriterEntry);
  if (loaded.engine == nullptr) {
    throw Failure(archive.string() + ": cannot be written: " + Util::MakeNarrowString(loaded.cause));
  }
  if (std::string const failed = loaded.engine->writeFolderAsZip(folder.string(), archive.string()); !failed.empty()) {
    throw Failure(failed);
  }
}

}  // namespace Korv::Cli
