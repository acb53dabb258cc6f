/*
 * Answers reads and writes of system variables from one static table. A derived variable is
 * computed from the current document at each read, while a stored one lives in the editor's maps,
 * so its value goes away with the session's editor. kredGetVar and kredSetVar fold the name to
 * upper case, look it up and check it before they touch the editor; KrRxVariablesDictionary wraps
 * them in plain values. SetDefaultVariables has to be given the editor because it runs while the
 * session is still being built.
 */
#include "host/app/system_variables.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <variant>

#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/db/database.h"
#include "host/platform/case_fold.h"
#include "host/util/path.h"

namespace {

using Value = std::variant<short, std::wstring>;

// One table row. When `derived` is set the three numbers are not used; otherwise they bound a
// short variable and give its starting value.
struct Variable {
  short type;
  // Derived from the current document: read-only, computed when read.
  std::function<std::optional<Value>(KrApDocument const&, KrEditor const&)> derived;
  short minimum = 0;
  short maximum = 0;
  short initial = 0;
};

std::wstring Folder(KrApDocument const& document, KrEditor const& editor) {
  std::wstring folder = document.isNamed() ? Util::Path::GetDirectoryName(document.fileName())
                                           : editor.drawingFolder();
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

std::map<std::wstring, Variable> const& Table() {
  // Keys must be upper case, because look-ups fold the caller's name to upper case first; a key in
  // mixed case would never be found.
  static std::map<std::wstring, Variable> const table = {
      {L"DWGPREFIX", {kResString, [](KrApDocument const& d, KrEditor const& e) -> std::optional<Value> {
                        return Folder(d, e);
                      }}},
      {L"DWGNAME", {kResString, [](KrApDocument const& d, KrEditor const&) -> std::optional<Value> {
                      return d.isNamed() ? Util::Path::GetFileName(d.fileName()) : d.title();
                    }}},
      {L"DWGTITLED", {kResShort, [](KrApDocument const& d, KrEditor const&) -> std::optional<Value> {
                        return static_cast<short>(d.isNamed() ? 1 : 0);
                      }}},
      {L"DBMOD", {kResShort, [](KrApDocument const& d, KrEditor const&) -> std::optional<Value> {
                    // A document without a database reads as 0 instead of failing the call.
                    return static_cast<short>(d.database() != nullptr ? d.database()->dbmod() : 0);
                  }}},
      {L"REFEDITNAME", {kResString, [](KrApDocument const& d, KrEditor const&) -> std::optional<Value> {
                          return d.refEditName();
                        }}},
      {L"CMDECHO", {kResShort, nullptr, 0, 1, 1}},
      {L"SDI", {kResShort, nullptr, 0, 3, 0}},
      {L"REFPATHTYPE", {kResShort, nullptr, 0, 2, 1}},
      {L"FILEDIA", {kResShort, nullptr, 0, 1, 0}},
  };
  return table;
}

// The variable's current value; nothing when it cannot be read now.
std::optional<Value> Read(std::wstring const& name, Variable const& variable, KrEditor& editor) {
  if (variable.derived) {
    KrApDocManager const* const manager = krDocManagerPtr();
    KrApDocument const* const document = manager != nullptr ? manager->curDocument() : nullptr;
    // No current document means no value, which kredGetVar turns into kEdError.
    if (document == nullptr) return std::nullopt;
    return variable.derived(*document, editor);
  }
  if (variable.type == kResShort) {
    auto const found = editor.storedShorts().find(name);
    // A short that has no entry in the editor reads as the table's starting value.
    return found != editor.storedShorts().end() ? Value(found->second) : Value(variable.initial);
  }
  auto const found = editor.storedStrings().find(name);
  return found != editor.storedStrings().end() ? Value(found->second) : Value(std::wstring());
}

}  // namespace

void Korv::App::SetDefaultVariables(KrEditor& editor) {
  for (auto const& [name, variable] : Table()) {
    // Derived variables are left out: they have no stored value to start from. An entry already in
    // the editor is overwritten.
    if (!variable.derived && variable.type == kResShort) editor.storedShorts()[name] = variable.initial;
  }
}

int kredGetVar(const wchar_t* name, KrResBuf* result) {
  KrEditor* const editor = krEditor();
  if (name == nullptr || result == nullptr || editor == nullptr) return kEdError;
  std::wstring const key = Util::ToUpperInvariant(name);
  auto const found = Table().find(key);
  if (found == Table().end()) return kEdError;
  std::optional<Value> const value = Read(key, found->second, *editor);
  if (!value) return kEdError;
  // The result is a single buffer, so any link the caller left in it is cut.
  result->next = nullptr;
  if (auto const* number = std::get_if<short>(&*value)) {
    result->type = kResShort;
    result->value.shortValue = *number;
  } else {
    // The local value dies with this call, so the caller gets a separate copy to free. The type is
    // set only once that copy exists.
    wchar_t* const text = krutNewWideString(std::get<std::wstring>(*value).c_str());
    if (text == nullptr) return kEdError;
    result->type = kResString;
    result->value.text = text;
  }
  return kEdNormal;
}

int kredSetVar(const wchar_t* name, const KrResBuf* value) {
  KrEditor* const editor = krEditor();
  if (name == nullptr || value == nullptr || editor == nullptr) return kEdError;
  std::wstring const key = Util::ToUpperInvariant(name);
  auto const found = Table().find(key);
  // Derived variables are refused like unknown names, with kEdError; kEdReject is kept for a bad
  // value.
  if (found == Table().end() || found->second.derived) return kEdError;
  Variable const& variable = found->second;
  // The type is compared before the value is read, so that the right member of the union is used
  // below.
  if (value->type != variable.type) return kEdReject;
  // Both bounds are allowed values: CMDECHO, with 0 and 1, takes either and rejects 2 and -1.
  if (variable.type == kResShort &&
      (value->value.shortValue < variable.minimum || value->value.shortValue > variable.maximum)) {
    return kEdReject;
  }
  if (variable.type == kResString && value->value.text == nullptr) return kEdReject;
  // Each refusal has returned by now, so reactors hear of a change only when a value is about to
  // be stored. They get the upper-case name, however the caller spelled it.
  editor->notify(&KrEditorReactor::sysVarWillChange, key.c_str());
  if (variable.type == kResShort) {
    editor->storedShorts()[key] = value->value.shortValue;
  } else {
    editor->storedStrings()[key] = value->value.text;
  }
  // Sent after the store, so a reactor that reads the variable here gets the new value.
  editor->notify(&KrEditorReactor::sysVarChanged, key.c_str(), true);
  return kEdNormal;
}

short KrRxVariablesDictionary::getInt16(const wchar_t* name, short defaultValue) {
  KrResBuf value;
  if (kredGetVar(name, &value) != kEdNormal) return defaultValue;
  if (value.type == kResString) {
    // The text belongs to this function once kredGetVar succeeds, so it is freed even though the
    // default is answered.
    std::free(value.value.text);
    return defaultValue;
  }
  return value.value.shortValue;
}

std::wstring KrRxVariablesDictionary::getString(const wchar_t* name, std::wstring const& defaultValue) {
  KrResBuf value;
  // The type is looked at only after a successful read. A short result holds no memory, so
  // returning early leaks nothing.
  if (kredGetVar(name, &value) != kEdNormal || value.type != kResString) return defaultValue;
  // Copied first, because the buffer's text is gone after the free.
  std::wstring text(value.value.text);
  std::free(value.value.text);
  return text;
}

int KrRxVariablesDictionary::setInt16(const wchar_t* name, short number) {
  KrResBuf value;
  value.type = kResShort;
  value.value.shortValue = number;
  return kredSetVar(name, &value);
}

std::vector<std::wstring> KrRxVariablesDictionary::names() {
  std::vector<std::wstring> result;
  // The table is a map ordered by key, so the names come out sorted without a further step.
  for (auto const& entry : Table()) result.push_back(entry.first);
  return result;
}
