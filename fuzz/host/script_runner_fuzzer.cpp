// Fuzz target of korv run's script reader: the input is a script, run line
// by line against a new drawing in a fenced-in host (host_sandbox.h) whose
// drive holds the sample project, so that scripts attach, open, save and
// undo real files. A script may fail (korv reports the line and stops); it
// must never crash, hang, leave an object open or throw anything but the
// failure korv reports, and the files it leaves must be whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>

#include "apps/korv/failure.h"
#include "apps/korv/script_runner.h"
#include "fuzz/host/host_sandbox.h"
#include "host/app/document_manager.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Korv::Fuzz::HostSandbox& sandbox = Korv::Fuzz::HostSandbox::Instance();
  {
    auto const session = sandbox.Start();
    KrApDocument* document = nullptr;
    if (krDocManagerPtr()->newDocument(document) != Korv::eOk) std::abort();
    std::istringstream script(std::string(reinterpret_cast<char const*>(data), size));
    std::ostringstream messages;
    try {
      Korv::Cli::RunScript(script, "fuzz.scr", messages);
    } catch (Korv::Cli::Failure const& failure) {
      // A line that fails ends the script, as in korv; the message names it.
      if (std::getenv("KORV_FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "korv: %s\n", failure.what());
      if (std::string(failure.what()).rfind("fuzz.scr", 0) != 0) std::abort();
    }
    // Replaying one input by hand shows what the host said.
    if (std::getenv("KORV_FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "%s", messages.str().c_str());
    Korv::Fuzz::HostSandbox::CheckNothingOpen();
  }
  Korv::Fuzz::HostSandbox::CheckNothingOpen();
  sandbox.CheckFilesWhole(std::string_view(reinterpret_cast<char const*>(data), size));
  return 0;
}
