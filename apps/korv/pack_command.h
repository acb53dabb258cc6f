#pragma once

// korv pack DRAWING... -o BUNDLE.zip | -o FOLDER: every file the drawings
// depend on, of every kind, gathered into one zip archive or one folder
// under the folder they all share, so that the project's relative structure
// is kept; in the packed copies of the drawings every saved path of a packed
// file is made relative, so the bundle opens wherever it is unpacked; a
// manifest (apps/korv/pack_manifest.h) lists each file with its checksum,
// kind and original path, and the files that were missing. The originals
// are only read.
//
// It works as the add-in would: the module's requests say what each drawing
// depends on (korv deps's report), and its saved-path operations rewrite
// the packed copies (apps/korv/client/packed_reference_rewriter.h); the
// packed drawings are then asked again, and what they depend on must all
// lie in the bundle. The bundle is built beside the target and takes its
// name only when whole.

#include <functional>
#include <string>
#include <vector>

#include "apps/korv/host_runtime.h"

namespace CLI {
class App;
}

namespace Korv::Cli {

class PackCommand {
 public:
  // Adds "pack" to `app`; `addHostOptions` adds the options every command
  // takes.
  PackCommand(CLI::App& app, std::function<void(CLI::App&)> const& addHostOptions);
  PackCommand(PackCommand const&) = delete;
  PackCommand& operator=(PackCommand const&) = delete;

  bool Parsed() const;
  // The exit status. Throws Failure naming the file and the cause; nothing
  // is left under the bundle's name then.
  int Run(HostOptions const& host, bool hostPaths, bool json) const;

 private:
  CLI::App* pack_;
  std::vector<std::string> drawings_;
  std::string output_;
  std::vector<std::string> failOn_;
  std::string checksumLibrary_;
  bool force_ = false;
};

}  // namespace Korv::Cli
