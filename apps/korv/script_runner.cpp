#include "apps/korv/script_runner.h"

#include <cwctype>
#include <string_view>
#include <vector>

#include "apps/korv/failure.h"
#include "apps/korv/terminal.h"
#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/db/open_object_ledger.h"
#include "host/util/strings.h"

namespace Korv::Cli {

namespace {

// Passes the host's command line on to `out` while it lives.
class EchoTo {
 public:
  explicit EchoTo(std::ostream& out) : out_(out) {
    Korv::App::CommandLine::SetEcho([this](std::wstring_view text) {
      if (text.empty()) return;
      out_ << Printable(Util::MakeNarrowString(text));
      out_.flush();
      atLineStart_ = text.back() == L'\n';
    });
  }
  EchoTo(EchoTo const&) = delete;
  EchoTo& operator=(EchoTo const&) = delete;
  // Ends the host's last line, so that what korv writes next starts a line.
  ~EchoTo() {
    Korv::App::CommandLine::SetEcho({});
    if (!atLineStart_) out_ << std::endl;
  }

 private:
  std::ostream& out_;
  bool atLineStart_ = true;
};

std::wstring LineText(std::string line, bool first) {
  if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a byte-order mark
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Util::MakeWideString(std::string_view(line));
}

bool IsQuit(std::wstring const& line) {
  std::vector<std::wstring> const words = Korv::App::CommandProcessor::Words(line);
  if (words.size() != 1) return false;
  std::wstring const& upper = words.front();
  auto same = [&upper](std::wstring_view name) {
    if (upper.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (static_cast<wchar_t>(std::towupper(static_cast<wint_t>(upper[i]))) != name[i]) return false;
    }
    return true;
  };
  return same(L"QUIT") || same(L"EXIT");
}

// Answers from a script are strict while it lives (see InputQueue): an
// answer a command refuses fails the line instead of being taken as the
// next try.
class StrictAnswers {
 public:
  explicit StrictAnswers(bool strict) : before_(Korv::App::InputQueue::Strict()) {
    Korv::App::InputQueue::SetStrict(strict);
  }
  StrictAnswers(StrictAnswers const&) = delete;
  StrictAnswers& operator=(StrictAnswers const&) = delete;
  ~StrictAnswers() { Korv::App::InputQueue::SetStrict(before_); }

 private:
  bool before_;
};

// Runs one line and the host's idle point after it.
int RunLine(std::wstring const& line) {
  int const outcome = Korv::App::CommandProcessor::RunLine(line);
  if (Korv::App::Session* const session = Korv::App::Session::Current()) session->RunIdle();
  return outcome;
}

}  // namespace

void RunScript(std::istream& in, std::string const& name, std::ostream& messages) {
  EchoTo const echo(messages);
  StrictAnswers const strict(true);
  std::string raw;
  for (std::size_t number = 1; std::getline(in, raw); ++number) {
    std::wstring const line = LineText(raw, number == 1);
    if (IsQuit(line)) return;
    if (RunLine(line) == kEdError) {
      std::vector<std::wstring> const words = Korv::App::CommandProcessor::Words(line);
      std::string const command = Util::MakeNarrowString(words.front());
      std::wstring const& refusal = Korv::App::InputQueue::Refusal();
      throw Failure(name + ":" + std::to_string(number) + ": " + command +
                    (refusal.empty() ? std::string(" failed") : ": " + Util::MakeNarrowString(refusal)));
    }
    // Between commands nothing is open: what a command or a reactor left
    // open fails the line that left it.
    if (Korv::Db::OpenObjectLedger::OpenCount() != 0) {
      throw Failure(name + ":" + std::to_string(number) + ": objects left open: " +
                    Util::MakeNarrowString(Korv::Db::OpenObjectLedger::Describe()));
    }
  }
  if (in.bad()) throw Failure(name + ": cannot be read");
}

void RunShell(std::istream& in, std::ostream& out, bool interactive) {
  EchoTo const echo(out);
  StrictAnswers const strict(!interactive);
  std::string raw;
  for (bool first = true;; first = false) {
    if (interactive) out << "Command: " << std::flush;
    if (!std::getline(in, raw)) break;
    std::wstring const line = LineText(raw, first);
    if (IsQuit(line)) break;
    RunLine(line);
  }
  if (interactive) out << '\n';
}

}  // namespace Korv::Cli
