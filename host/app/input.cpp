/*
 * Answers the editor's input requests from a queue filled in advance instead of from a keyboard.
 * ReadAnswer takes one answer per prompt, echoes both to the command line and turns special
 * answers into result codes. kredInitGet leaves flags and keywords in the shared state for the
 * next kredGetKword, which uses them up. A refused answer either leads to another prompt or, in
 * strict mode, ends the request and records why.
 */
#include "host/app/input.h"

#include <deque>
#include <sstream>
#include <string_view>
#include <vector>

#include "host/app/command_line.h"
#include "host/util/order.h"

namespace Korv::App {
namespace {

struct InputState {
  std::deque<std::wstring> answers;
  int flags = 0;
  std::vector<std::wstring> keywords;
  bool strict = false;
  std::wstring refusal;
};

// The one state behind both the queue and the C functions, created on first use and kept between
// requests.
InputState& State() {
  static InputState state;
  return state;
}

}  // namespace

void InputQueue::Push(std::wstring answer) { State().answers.push_back(std::move(answer)); }
void InputQueue::Clear() { State().answers.clear(); }
std::size_t InputQueue::Size() { return State().answers.size(); }

void InputQueue::SetStrict(bool strict) { State().strict = strict; }
bool InputQueue::Strict() { return State().strict; }
std::wstring const& InputQueue::Refusal() { return State().refusal; }
void InputQueue::ForgetRefusal() { State().refusal.clear(); }

// Writes the message in either mode. True tells the caller to give up with the cause stored; false
// tells it to prompt again, which takes the next queued answer.
bool InputQueue::Refuse(std::wstring const& message, std::wstring const& cause) {
  CommandLine::Write(message + L"\n");
  InputState& state = State();
  if (!state.strict) return false;
  state.refusal = cause;
  return true;
}

std::optional<std::wstring> InputQueue::Next() {
  InputState& state = State();
  if (state.answers.empty()) return std::nullopt;
  std::wstring answer = std::move(state.answers.front());
  state.answers.pop_front();
  return answer;
}

namespace {

// One answer, with the prompt and the answer echoed; the special answers
// turned into their result codes.
int ReadAnswer(const wchar_t* prompt, std::wstring& answer) {
  if (prompt != nullptr) CommandLine::Write(prompt);
  // An empty queue counts as a cancel, which also ensures that a caller asking repeatedly stops
  // once the answers run out.
  std::optional<std::wstring> next = InputQueue::Next();
  if (!next) {
    CommandLine::Write(L"*Cancel*\n");
    return kEdCancel;
  }
  CommandLine::Write(*next + L"\n");
  if (*next == kCancelAnswer) return kEdCancel;
  if (*next == kFailAnswer) return kEdError;
  answer = std::move(*next);
  return kEdNormal;
}

// Gives the caller its own copy of the text; a failed allocation leaves null and becomes kEdError.
int Hand(std::wstring const& text, wchar_t** out) {
  *out = krutNewWideString(text.c_str());
  return *out != nullptr ? kEdNormal : kEdError;
}

}  // namespace
}  // namespace Korv::App


int kredInitGet(int flags, const wchar_t* keywords) {
  auto& state = Korv::App::State();
  state.flags = flags;
  // Each call replaces the earlier keywords. They are split at white space, so "Yes No" gives two,
  // and null gives none.
  state.keywords.clear();
  std::wistringstream words(keywords != nullptr ? keywords : L"");
  for (std::wstring word; words >> word;) state.keywords.push_back(word);
  return kEdNormal;
}

int kredGetKword(const wchar_t* prompt, wchar_t** keyword) {
  if (keyword == nullptr) return kEdError;
  *keyword = nullptr;
  auto& state = Korv::App::State();
  // Taken out and reset before any prompt, so the settings serve this one request even if it is
  // cancelled. The local copies last through the retries.
  std::vector<std::wstring> const keywords = std::move(state.keywords);
  int const flags = state.flags;
  state.keywords.clear();
  state.flags = 0;
  for (;;) {
    std::wstring answer;
    int const result = Korv::App::ReadAnswer(prompt, answer);
    if (result != kEdNormal) return result;
    if (answer.empty()) {
      if ((flags & kInitGetNoNull) != 0) {
        if (Korv::App::InputQueue::Refuse(L"An answer is needed.", L"an empty answer where one is needed")) {
          return kEdError;
        }
        continue;
      }
      // An accepted empty answer gives kEdNone with an allocated empty string, not a null pointer.
      return Korv::App::Hand(answer, keyword) == kEdNormal ? kEdNone : kEdError;
    }
    // Without keywords, any text that is not empty is accepted unchanged.
    if (keywords.empty()) return Korv::App::Hand(answer, keyword);
    // A leading underscore asks for the language-independent keyword, which
    // scripts and modules send so that they work in any language; the
    // keywords here have one name only, so it is matched as is.
    std::wstring_view const wanted =
        answer.starts_with(L'_') ? std::wstring_view(answer).substr(1) : std::wstring_view(answer);
    std::vector<std::wstring const*> matches;
    for (std::wstring const& candidate : keywords) {
      // A lone underscore leaves nothing to match; without this test it would be a prefix of every
      // keyword.
      if (wanted.empty()) break;
      if (Util::Order(candidate, wanted, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
        // A full match discards the prefix matches found so far: with "Offset Off", the answer
        // "off" picks Off although Offset came first.
        matches = {&candidate};
        break;
      }
      if (candidate.size() > wanted.size() &&
          Util::Order(std::wstring_view(candidate).substr(0, wanted.size()), wanted, Util::kOrdinalOrder,
                      Util::kIgnoreCase) == 0) {
        matches.push_back(&candidate);
      }
    }
    // An abbreviation must fit one keyword only: with "Line LType", "lt" gives LType, but "l" fits
    // both and is refused. The caller receives the keyword as it was declared, not as it was
    // typed.
    if (matches.size() == 1) return Korv::App::Hand(*matches.front(), keyword);
    std::wstring options;
    for (std::wstring const& candidate : keywords) options += (options.empty() ? L"" : L", ") + candidate;
    if (Korv::App::InputQueue::Refuse(L"Invalid option keyword.",
                                      L"invalid keyword \"" + answer + L"\" (" + options + L")")) {
      return kEdError;
    }
  }
}

int kredGetString(int /*allowSpaces*/, const wchar_t* prompt, wchar_t** text) {
  if (text == nullptr) return kEdError;
  *text = nullptr;
  std::wstring answer;
  int const result = Korv::App::ReadAnswer(prompt, answer);
  if (result != kEdNormal) return result;
  // An empty answer is a normal result here, unlike in kredGetKword.
  return Korv::App::Hand(answer, text);
}

int kredPrompt(const wchar_t* text) {
  if (text != nullptr) Korv::App::CommandLine::Write(text);
  return kEdNormal;
}
