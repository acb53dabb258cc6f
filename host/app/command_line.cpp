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

// Cuts the text down to its tail.
void KeepTail(std::wstring& text) {
  if (text.size() <= CommandLine::kTailLength) return;
  std::size_t start = text.size() - CommandLine::kTailLength;
  if (text[start - 1] != L'\n') {
    if (std::size_t const lineEnd = text.find(L'\n', start); lineEnd != std::wstring::npos && lineEnd + 1 < text.size()) {
      start = lineEnd + 1;
    }
  }
  text.erase(0, start);
}

}  // namespace

void CommandLine::Write(std::wstring_view text) {
  CommandLineState& state = State();
  // Cut only once twice the tail is held, so that cutting stays rare.
  if (state.text.size() + text.size() > 2 * kTailLength) {
    state.text.append(text.size() > kTailLength ? text.substr(text.size() - kTailLength) : text);
    KeepTail(state.text);
  } else {
    state.text.append(text);
  }
  if (state.echo) state.echo(text);
}

std::wstring const& CommandLine::Text() {
  KeepTail(State().text);
  return State().text;
}

std::wstring CommandLine::Take() {
  std::wstring result;
  KeepTail(State().text);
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
