// Fuzz target of the host's expression reader: the text a module sends to a
// document ("(command "NAME" "answer" ...)" forms, or plain command lines),
// queued to the current document of a fenced-in host (host_sandbox.h) as a
// module queues it. Whatever the text, the reader must answer with commands
// run or an error on the command line: no crash, no hang, nothing left
// open, no exception out of the host.
//
// An input that starts with a NUL byte is read the other way round: the
// rest, split at NUL bytes, is a list of arguments that the module's
// command sender quotes into "(command "FUZZECHO" ...)". The host must then
// run that one command once, with exactly as many answers as there were
// arguments: no argument may end its string early, run into the next one
// or break the command onto a line of its own. An argument without a
// backslash comes through exactly as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/host/host_sandbox.h"
#include "host/app/command_stack.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/platform/utf8.h"
#include "xrefservice/hostutil/command_sending.h"

namespace {

// What each run of FUZZECHO was given.
std::vector<std::vector<std::wstring>> echoed;

int Echo() {
  std::vector<std::wstring> answers;
  while (std::optional<std::wstring> answer = Korv::App::InputQueue::Next()) answers.push_back(std::move(*answer));
  echoed.push_back(std::move(answers));
  return kEdNormal;
}

void CheckRoundTrip(KrApDocument& document, std::string_view bytes) {
  std::vector<std::wstring> arguments;
  for (std::size_t start = 0;;) {
    std::size_t const end = bytes.find('\0', start);
    arguments.push_back(Util::MakeWideString(bytes.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The sender stops at the first empty argument, as its callers expect.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].empty()) {
      arguments.resize(i);
      break;
    }
  }
  echoed.clear();
  krEdCommandStack()->addCommand(L"FUZZ", L"FUZZECHO", L"FUZZECHO", 0, KrEdCommand::Body(&Echo));
  KrxUtil::sendLispCommand(document, L"FUZZECHO", arguments);
  krDocManagerPtr()->runQueued();
  if (echoed.size() != 1 || echoed.front().size() != arguments.size()) {
    std::fprintf(stderr, "%zu arguments sent, the host ran FUZZECHO %zu times (%zu answers the first time)\n",
                 arguments.size(), echoed.size(), echoed.empty() ? std::size_t{0} : echoed.front().size());
    std::abort();
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].find(L'\\') == std::wstring::npos && echoed.front()[i] != arguments[i]) {
      std::fprintf(stderr, "argument %zu came through as %ls, not %ls\n", i, echoed.front()[i].c_str(),
                   arguments[i].c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Korv::Fuzz::HostSandbox& sandbox = Korv::Fuzz::HostSandbox::Instance();
  std::string_view const bytes(reinterpret_cast<char const*>(data), size);
  {
    auto const session = sandbox.Start();
    KrApDocument* document = nullptr;
    if (krDocManagerPtr()->newDocument(document) != Korv::eOk) std::abort();
    if (!bytes.empty() && bytes.front() == '\0') {
      CheckRoundTrip(*document, bytes.substr(1));
    } else {
      std::wstring const text = Util::MakeWideString(bytes);
      krDocManagerPtr()->sendStringToExecute(document, text.c_str(), true, false, false);
      krDocManagerPtr()->runQueued();
    }
    Korv::Fuzz::HostSandbox::CheckNothingOpen();
  }
  Korv::Fuzz::HostSandbox::CheckNothingOpen();
  sandbox.CheckFilesWhole(bytes);
  return 0;
}
