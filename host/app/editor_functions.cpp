/*
 * Implements C-style calls that work on the session's editor and the document manager: function
 * definitions and their help, file search, opening drawings, and messages to reactors. Each call
 * fetches the manager or editor it needs afresh and reports failure when that is null. Function
 * names are upper-cased before they become map keys, so definition, removal and help ignore case.
 * File search and the document prefix share one helper for a drawing's folder.
 */
#include "host/app/editor_functions.h"

#include <sys/stat.h>

#include <cstdlib>

#include "host/app/command_line.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/result_buffer.h"
#include "host/app/system_variables.h"
#include "host/platform/path_mapping.h"
#include "host/platform/case_fold.h"
#include "host/util/path.h"

namespace {

// True for a regular file only: a folder, a missing file or a path with no native form gives
// false.
bool IsFile(std::wstring const& hostPath) {
  std::optional<std::string> const native = Korv::Platform::ToNativePath(hostPath);
  struct stat info {};
  return native && ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Adds a backslash unless the folder already ends in either kind of slash: "C:\Work" becomes
// "C:\Work\", while "C:/Work/" is kept. An empty folder stays empty, since a lone backslash would
// name a root.
std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

// A named document gives the folder of its file; an unnamed one falls back to the editor's drawing
// folder.
std::wstring PrefixOf(KrApDocument const& document, KrEditor const& editor) {
  return WithSeparator(document.isNamed() ? Util::Path::GetDirectoryName(document.fileName())
                                          : editor.drawingFolder());
}

}  // namespace

int kredDefun(const wchar_t* name, int code) {
  KrEditor* const editor = krEditor();
  if (editor == nullptr || name == nullptr || *name == L'\0') return kEdError;
  // Defining a name again replaces its code: after "foo" with 3 and "FOO" with 7, one entry with
  // code 7 is left.
  editor->lispFunctions()[Util::ToUpperInvariant(name)] = code;
  return kEdNormal;
}

int kredUndef(const wchar_t* name, int code) {
  KrEditor* const editor = krEditor();
  if (editor == nullptr || name == nullptr) return kEdError;
  auto const found = editor->lispFunctions().find(Util::ToUpperInvariant(name));
  // The code must match as well as the name, so a caller holding an older code cannot remove a
  // definition that has since replaced its own.
  if (found == editor->lispFunctions().end() || found->second != code) return kEdError;
  editor->lispFunctions().erase(found);
  return kEdNormal;
}

int kds_queueexpr(const wchar_t* expression) {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  if (document == nullptr || expression == nullptr) return kEdError;
  std::wstring text(expression);
  // The newline ends the input, as pressing Enter would; "(foo)" is sent as "(foo)" plus a line
  // end.
  text += L'\n';
  return manager->sendStringToExecute(document, text.c_str(), false, false, false) == Korv::eOk ? kEdNormal
                                                                                               : kEdError;
}

int kredFindFile(const wchar_t* fileName, wchar_t** found) {
  // Checked first because the result is set to null next, so every later failure leaves the caller
  // a null pointer rather than an old one.
  if (found == nullptr) return kEdError;
  *found = nullptr;
  KrEditor const* const editor = krEditor();
  if (fileName == nullptr || *fileName == L'\0' || editor == nullptr) return kEdError;
  std::wstring const name(fileName);
  std::vector<std::wstring> candidates;
  if (Util::Path::IsPathRooted(name)) {
    candidates.push_back(name);
  } else {
    KrApDocManager const* const manager = krDocManagerPtr();
    if (KrApDocument const* const document = manager != nullptr ? manager->curDocument() : nullptr) {
      // An unnamed drawing adds no candidate here, although PrefixOf could supply the drawing
      // folder for it.
      if (document->isNamed()) candidates.push_back(Util::Path::Combine(PrefixOf(*document, *editor), name));
    }
    for (std::wstring const& folder : editor->supportPath()) candidates.push_back(Util::Path::Combine(folder, name));
  }
  // The first existing file wins, so a file beside the drawing hides one of the same name on the
  // support path, and earlier support folders hide later ones.
  for (std::wstring const& candidate : candidates) {
    if (IsFile(candidate)) {
      // If the full path cannot be formed, the candidate is returned as it was built.
      std::wstring const full = Korv::Platform::FullHostPath(candidate).value_or(candidate);
      *found = krutNewWideString(full.c_str());
      return *found != nullptr ? kEdNormal : kEdError;
    }
  }
  return kEdError;
}

Korv::ErrorStatus kredSyncFileOpen(const wchar_t* fileName) {
  KrApDocManager* const manager = krDocManagerPtr();
  if (manager == nullptr) return Korv::eNoDatabase;
  // With a single document (SDI not 0) the drawing opened takes the place
  // of the current one, which is closed once the open has succeeded.
  KrResBuf sdi{};
  // The type is tested before the value is read, because shortValue has meaning only for a short
  // result. A failed read counts as SDI 0.
  bool const single = kredGetVar(L"SDI", &sdi) == kEdNormal && sdi.type == kResShort && sdi.value.shortValue != 0;
  // Taken before the open, because afterwards curDocument() would answer the new drawing.
  KrApDocument* const replaced = single ? manager->curDocument() : nullptr;
  KrApDocument* document = nullptr;
  Korv::ErrorStatus const status = manager->openDocument(fileName, document);
  // A failed open leaves the old document alone. The other tests skip the close when the open
  // answered that same document, or when the manager no longer knows the old one; isDocument comes
  // before any further use of the pointer.
  if (status == Korv::eOk && replaced != nullptr && replaced != document && manager->isDocument(replaced)) {
    // The result of the close is dropped on purpose: the caller is told how the open went.
    static_cast<void>(manager->closeDocument(replaced));
  }
  return status;
}

int kredHelp(const wchar_t* helpFile, const wchar_t* topic, int /*command*/) {
  Korv::App::CommandLine::Write(L"Help: " + std::wstring(helpFile != nullptr ? helpFile : L"") + L" " +
                                std::wstring(topic != nullptr ? topic : L"") + L"\n");
  return kEdNormal;
}

int kredSetFunHelp(const wchar_t* functionName, const wchar_t* helpFile, const wchar_t* topic, int /*command*/) {
  KrEditor* const editor = krEditor();
  if (editor == nullptr || functionName == nullptr || *functionName == L'\0') return kEdError;
  // Stored as file, "#", topic, with a null part left empty: "tools.chm" and "Draw" give
  // "tools.chm#Draw". A later call for the same name replaces the text.
  editor->functionHelp()[Util::ToUpperInvariant(functionName)] =
      std::wstring(helpFile != nullptr ? helpFile : L"") + L"#" + std::wstring(topic != nullptr ? topic : L"");
  return kEdNormal;
}

bool kredGetDocumentPrefixStr(const KrDbDatabase* database, std::wstring& prefix) {
  // Cleared before the lookups, so a false answer leaves an empty prefix.
  prefix.clear();
  KrApDocManager const* const manager = krDocManagerPtr();
  KrEditor const* const editor = krEditor();
  KrApDocument const* const document = manager != nullptr ? manager->document(database) : nullptr;
  if (document == nullptr || editor == nullptr) return false;
  prefix = PrefixOf(*document, *editor);
  return true;
}

int kredGetDbModIgnoreMask() { return 0; }

bool IsCurrentDwgNamed() {
  KrApDocManager const* const manager = krDocManagerPtr();
  KrApDocument const* const document = manager != nullptr ? manager->curDocument() : nullptr;
  return document != nullptr && document->isNamed();
}

int kredSendModelessOperationStart(const wchar_t* context) {
  KrEditor* const editor = krEditor();
  if (editor == nullptr) return kEdError;
  // A null context is passed on as an empty string, so reactors need no null check. The veto
  // answer from notify is ignored, so a reactor cannot stop the operation.
  editor->notify(&KrEditorReactor::modelessOperationWillStart, context != nullptr ? context : L"");
  return kEdNormal;
}

int kredSendModelessOperationEnded(const wchar_t* context) {
  KrEditor* const editor = krEditor();
  if (editor == nullptr) return kEdError;
  editor->notify(&KrEditorReactor::modelessOperationEnded, context != nullptr ? context : L"");
  return kEdNormal;
}

// A request for 0 bytes asks for 1, because malloc(0) may answer null, which a caller would take
// for failure.
void* krHeapAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
void krHeapFree(void* memory) { std::free(memory); }
