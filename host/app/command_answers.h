#pragma once

// What the host's own commands share: telling the editor's reactors, writing
// a line to the command line, and reading an answer from the input queue.
// Host-internal (not exported).

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "host/app/command_line.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/util/order.h"

namespace Korv::App::Commands {

template <typename... Params, typename... Args>
void NotifyEditor(void (KrEditorReactor::*notification)(Params...), Args&&... args) {
  if (KrEditor* const editor = krEditor()) editor->notify(notification, std::forward<Args>(args)...);
}

inline void Print(std::wstring const& text) { CommandLine::Write(text + L"\n"); }

// Reads a text answer; kEdNormal with `answer` set, or the read's result.
inline int Ask(const wchar_t* prompt, std::wstring& answer) {
  wchar_t* text = nullptr;
  int const result = kredGetString(1, prompt, &text);
  if (result == kEdNormal) answer = text;
  std::free(text);
  return result;
}

// Whether a text answer is `keyword` (ignoring case), also in the
// language-independent spelling with a leading underscore ("_All"), for
// the commands that read a keyword among other answers.
inline bool IsKeyword(std::wstring_view answer, std::wstring_view keyword) {
  if (answer.starts_with(L'_')) answer.remove_prefix(1);
  return !answer.empty() && Util::Order(answer, keyword, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

}  // namespace Korv::App::Commands
