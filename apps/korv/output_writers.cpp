/*
 * Opens the writers' library on demand and hands out its table of functions. A library that does
 * not load and a message handed back by the zip writer both become a Failure here, so callers
 * handle one error type.
 */
#include "apps/korv/output_writers.h"

#include "apps/korv/bundle_archive.h"
#include "apps/korv/failure.h"
#include "host/util/engine_library.h"
#include "host/util/strings.h"

namespace Korv::Cli {

OutputWriters const& WritersFor(std::string const& file) {
  Util::EngineLoad<OutputWriters> const& loaded = Util::LoadEngine<OutputWriters>(kOutputWritersFile, kOutputWritersEntry);
  if (loaded.engine == nullptr) throw Failure(file + ": cannot be written: " + Util::MakeNarrowString(loaded.cause));
  return *loaded.engine;
}

void WriteFolderAsZip(std::filesystem::path const& folder, std::filesystem::path const& archive) {
  std::string const failed = WritersFor(archive.string()).writeFolderAsZip(folder.string(), archive.string());
  if (!failed.empty()) throw Failure(failed);
}

}  // namespace Korv::Cli
