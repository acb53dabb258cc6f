/*
 * Turns wide strings into the C pointers the host's editor functions take and hands their result
 * codes back. The three text inputs pass the string the host answers, with the code and their
 * buffer size, through KeepText, which copies, cuts and frees it. Both GetVar forms read into an
 * OwnedResult, so a string value is freed whether they return or throw, while the SetVar forms
 * fill a KrResBuf of their own.
 */
#include "xrefservice/hostutil/kred.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "host/app/editor_functions.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/app/system_variables.h"
#include "host/util/strings.h"
#include "host/xref/xref_operations.h"

namespace kred {

static_assert(kNormal == kEdNormal, "the host's success code");

namespace {

// Keeps what the host answered in a buffer of `bufferSize` characters (one
// of them the terminator) and releases the host's string.
int KeepText(int answer, wchar_t* hostText, std::size_t bufferSize, std::wstring& out) {
  std::wstring kept;
  if (answer == kNormal) {
    std::wstring_view const text = hostText != nullptr ? std::wstring_view(hostText) : std::wstring_view();
    if (text.empty()) {
      answer = kNoText;
    } else if (text.size() > bufferSize - 1) {
      // One character is set aside for the terminator: with a size of 132, a text of 131 is kept
      // whole and one of 132 loses its last character.
      kept = text.substr(0, bufferSize - 1);
      answer = kTextCut;
    } else {
      kept = text;
    }
  }
  // The text is copied by now, so the host's string can go; free accepts null, which covers an
  // answer that set no string.
  std::free(hostText);
  // Written whatever the answer was, so a cancelled input also replaces the caller's old text.
  out = std::move(kept);
  return answer;
}

// Frees the string a result buffer may carry, on every path.
class OwnedResult {
 public:
  OwnedResult() = default;
  // Two copies would free the same string twice.
  OwnedResult(OwnedResult const&) = delete;
  OwnedResult& operator=(OwnedResult const&) = delete;
  ~OwnedResult() {
    if (buffer.type == kResString) std::free(buffer.value.text);
  }
  KrResBuf buffer;
};

}  // namespace

int InitGet(int flags, std::wstring const& keywords) { return kredInitGet(flags, keywords.c_str()); }

int GetKword(std::wstring const& prompt, std::wstring& keyword) {
  wchar_t* text = nullptr;
  int const answer = kredGetKword(prompt.c_str(), &text);
  return KeepText(answer, text, kKeywordBufferSize, keyword);
}

int GetString(int allowSpaces, std::wstring const& prompt, std::wstring& text) {
  wchar_t* answered = nullptr;
  int const answer = kredGetString(allowSpaces, prompt.c_str(), &answered);
  return KeepText(answer, answered, kStringBufferSize, text);
}

int Defun(std::wstring const& functionName, int code) { return kredDefun(functionName.c_str(), code); }

int Undef(std::wstring const& functionName, int code) { return kredUndef(functionName.c_str(), code); }

int QueueExpr(std::wstring const& expression) {
  return kds_queueexpr(Util::FormatMsg1(L"(%1!s!)", expression).c_str());
}

int GetVar(std::wstring const& name, std::wstring& value) {
  OwnedResult result;
  int const answer = kredGetVar(name.c_str(), &result.buffer);
  if (answer != kNormal) return answer;
  if (result.buffer.type != kResString) throw std::range_error("resbuf.restype is not RTSTR");
  // A null text becomes an empty value, as a std::wstring must not be assigned from null. The
  // assignment copies the characters before result frees them on return.
  value = result.buffer.value.text != nullptr ? result.buffer.value.text : L"";
  return answer;
}

int GetVar(std::wstring const& name, short& value) {
  OwnedResult result;
  int const answer = kredGetVar(name.c_str(), &result.buffer);
  if (answer != kNormal) return answer;
  // Thrown before value is written, so the caller's number survives; a string that came back is
  // freed by result as the stack unwinds.
  if (result.buffer.type != kResShort) throw std::range_error("resbuf.restype is not RTSHORT");
  value = result.buffer.value.shortValue;
  return answer;
}

int SetVar(std::wstring const& name, short value) {
  KrResBuf buffer;
  buffer.type = kResShort;
  buffer.value.shortValue = value;
  return kredSetVar(name.c_str(), &buffer);
}

int SetVar(std::wstring const& name, std::wstring const& value) {
  // The host only reads the text; the caller's string stays the caller's.
  std::wstring text = value;
  KrResBuf buffer;
  buffer.type = kResString;
  // The field takes a writable pointer, which the const argument cannot give; text outlives the
  // call.
  buffer.value.text = text.data();
  return kredSetVar(name.c_str(), &buffer);
}

int FindFile(std::wstring const& fileName, std::wstring& foundPath) {
  wchar_t* found = nullptr;
  int const answer = kredFindFile(fileName.c_str(), &found);
  return KeepText(answer, found, kFindFileBufferSize, foundPath);
}

Korv::ErrorStatus XrefReload(std::wstring const& blockName, bool quiet, KrDbDatabase* database) {
  return kredXrefReload(blockName.c_str(), quiet, database);
}

Korv::ErrorStatus SyncFileOpen(std::wstring const& fileName) { return kredSyncFileOpen(fileName.c_str()); }

int Help(std::wstring const& helpFile, std::wstring const& topic, int command) {
  return kredHelp(helpFile.c_str(), topic.c_str(), command);
}

int SetFunHelp(std::wstring const& functionName, std::wstring const& helpFile, std::wstring const& topic,
               int command) {
  return kredSetFunHelp(functionName.c_str(), helpFile.c_str(), topic.c_str(), command);
}

}  // namespace kred
