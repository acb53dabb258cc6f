#include "host/app/command_line.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace Korv::App {
namespace {

struct CommandLineState {
  std::wstring text;
  std::function<void(std::wstring_view)> echo;
};

CommandLineState& State() {
  static CommandLineState state;
  return state;
}

}  // namespace

void CommandLine::Write(std::wstring_view text) {
  CommandLineState& state = State();
  state.text.append(text);
  if (state.echo) state.echo(text);
}

std::wstring const& CommandLine::Text() { return State().text; }

std::wstring CommandLine::Take() {
  std::wstring result;
  result.swap(State().text);
  return result;
}

void CommandLine::Clear() { State().text.clear(); }

void CommandLine::SetEcho(std::function<void(std::wstring_view)> echo) { State().echo = std::move(echo); }

}  // namespace Korv::App

int krutPrintf(const wchar_t* format, ...) {
  if (format == nullptr) return -1;
  // vswprintf cannot say how long its output would be: grow until it fits.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list arguments;
    va_start(arguments, format);
    int const written = std::vswprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    if (written >= 0) {
      Korv::App::CommandLine::Write(std::wstring_view(buffer.data(), static_cast<std::size_t>(written)));
      return written;
    }
    // -1 means either "too small" or a bad format; past 1 MiB it is the format.
    if (buffer.size() >= (std::size_t{1} << 20)) return -1;
    buffer.resize(buffer.size() * 4);
  }
}
