// Fuzz target of the host's expression reader: the text a module sends to a
// document ("(command "NAME" "answer" ...)" forms, or plain command lines),
// queued to the current document of a fenced-in host (host_sandbox.h) as a
// module queues it. Whatever the text, the reader must
// answer with commands run or an error on the command line: no crash, no
// hang, nothing left open, no exception out of the host.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/host/host_sandbox.h"
#include "host/app/document_manager.h"
#include "host/platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Korv::Fuzz::HostSandbox& sandbox = Korv::Fuzz::HostSandbox::Instance();
  {
    auto const session = sandbox.Start();
    KrApDocument* document = nullptr;
    if (krDocManagerPtr()->newDocument(document) != Korv::eOk) std::abort();
    std::wstring const text =
        Util::MakeWideString(std::string_view(reinterpret_cast<char const*>(data), size));
    krDocManagerPtr()->sendStringToExecute(document, text.c_str(), true, false, false);
    krDocManagerPtr()->runQueued();
    Korv::Fuzz::HostSandbox::CheckNothingOpen();
  }
  Korv::Fuzz::HostSandbox::CheckNothingOpen();
  return 0;
}
