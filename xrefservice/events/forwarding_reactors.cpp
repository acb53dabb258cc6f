/*
 * Turns host callbacks into events, tidying the arguments on the way: null documents are dropped,
 * null texts become empty strings and drawing names lose their quotes. Reference edits take a
 * longer path, in which the transaction is first matched to a document and the RefEdit source is
 * then told to begin or end the edit. The lock notification depends on state kept by the reactors'
 * owner, its enabler.
 */
#include "xrefservice/events/forwarding_reactors.h"

#include <string>

#include "xrefservice/events/document_source.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/ref_edit_source.h"
#include "host/app/editor.h"

namespace Events {

namespace {

// The host never tells a null document; nothing is raised for one.
template <typename E>
void Forward(E& event, KrApDocument* document) {
  // Handlers receive a reference, so a null pointer has to stop here: dereferencing it would be
  // undefined.
  if (document != nullptr) event.Raise(*document);
}

// The host may tell a null text; clients get an empty one.
const wchar_t* Text(const wchar_t* text) { return text != nullptr ? text : L""; }

}  // namespace

void DocumentReactor::documentCreateStarted(KrApDocument* d) { Forward(Document::Instance().documentCreateStarted, d); }
void DocumentReactor::documentCreated(KrApDocument* d) { Forward(Document::Instance().documentCreated, d); }
void DocumentReactor::documentToBeDestroyed(KrApDocument* d) { Forward(Document::Instance().documentToBeDestroyed, d); }
void DocumentReactor::documentBecameCurrent(KrApDocument* d) { Forward(Document::Instance().documentBecameCurrent, d); }
void DocumentReactor::documentToBeActivated(KrApDocument* d) { Forward(Document::Instance().documentToBeActivated, d); }
void DocumentReactor::documentToBeDeactivated(KrApDocument* d) {
  Forward(Document::Instance().documentToBeDeactivated, d);
}
void DocumentReactor::documentActivated(KrApDocument* d) { Forward(Document::Instance().documentActivated, d); }

std::wstring WithoutSurroundingQuotes(const wchar_t* fileName) {
  std::wstring name = Text(fileName);
  // The size test runs first, so front() and back() are not called on an empty string. A
  // seven-character "a.dwg" with its quotes gives substr(1, 5), which is a.dwg; a bare pair of
  // quotes has size 2 and stays as it is.
  if (name.size() > 2 && name.front() == L'"' && name.back() == L'"') name = name.substr(1, name.size() - 2);
  return name;
}

// Unlike a document, the database is passed on as the host gave it, null included, so handlers
// must be ready for that.
void EditorReactor::databaseConstructed(KrDbDatabase* database) {
  Editor::Instance().databaseConstructed.Raise(database);
}
void EditorReactor::databaseToBeDestroyed(KrDbDatabase* database) {
  Editor::Instance().databaseToBeDestroyed.Raise(database);
}
// Text copies nothing: a handler gets the host's own buffer, and must copy the name if it needs it
// later.
void EditorReactor::commandWillStart(const wchar_t* name) { Editor::Instance().commandWillStart.Raise(Text(name)); }
void EditorReactor::commandEnded(const wchar_t* name) { Editor::Instance().commandEnded.Raise(Text(name)); }
void EditorReactor::commandCancelled(const wchar_t* name) { Editor::Instance().commandCancelled.Raise(Text(name)); }
void EditorReactor::commandFailed(const wchar_t* name) { Editor::Instance().commandFailed.Raise(Text(name)); }
void EditorReactor::lispWillStart(const wchar_t* expression) {
  Editor::Instance().lispWillStart.Raise(Text(expression));
}
void EditorReactor::lispEnded() { Editor::Instance().lispEnded.Raise(); }
void EditorReactor::lispCancelled() { Editor::Instance().lispCancelled.Raise(); }

void EditorReactor::beginDwgOpen(const wchar_t* fileName) {
  std::wstring const name = WithoutSurroundingQuotes(fileName);
  // The pointer belongs to the local string and dies when this method returns, so a handler must
  // not keep it.
  Editor::Instance().beginDwgOpen.Raise(name.c_str());
}

void EditorReactor::endDwgOpen(const wchar_t* fileName, KrDbDatabase* database) {
  std::wstring const name = WithoutSurroundingQuotes(fileName);
  Editor::Instance().endDwgOpen.Raise(name.c_str(), database);
}

void EditorReactor::sysVarChanged(const wchar_t* name, bool success) {
  // Raised whatever the value of success, so handlers that care only about real changes must test
  // it.
  Editor::Instance().sysVarChanged.Raise(std::wstring(Text(name)), success);
}
void EditorReactor::sysVarWillChange(const wchar_t* name) {
  Editor::Instance().sysVarWillChange.Raise(std::wstring(Text(name)));
}

void EditorReactor::pickfirstModified() {
  // The selection changes with every frame of a live preview: nothing the
  // user did yet.
  if (kredIsLivePreviewStarted()) return;
  // A change skipped during a preview is not raised later; handlers next hear of the selection
  // with the first notification after the preview.
  Editor::Instance().pickfirstModified.Raise();
}

void EditorReactor::dwgViewResized(std::int64_t view) { Editor::Instance().dwgViewResized.Raise(view); }
void EditorReactor::beginDocClose(KrDbDatabase* database) { Editor::Instance().beginDocClose.Raise(database); }
void EditorReactor::modelessOperationEnded(const wchar_t* context) {
  Editor::Instance().modelessOperationEnded.Raise(Text(context));
}

namespace {

// The document whose reference edit the long transaction is: only edits of
// an attached drawing in place, of a database a document shows.
const KrApDocument* RefEditDocument(KrDbLongTransaction const& transaction) {
  // The id is tested for null before its database is asked for below. A null result, also given
  // when no document shows the database, makes the callers do nothing.
  if (transaction.type() != KrDbLongTransaction::kXrefDb || transaction.objectId().isNull()) return nullptr;
  KrApDocManager const* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->document(transaction.objectId().database()) : nullptr;
}

}  // namespace

void RefEditReactors::LongTransactionReactor::beginCheckOut(KrDbLongTransaction& transaction) {
  if (const KrApDocument* const document = RefEditDocument(transaction)) RefEdit::Instance().BeginRefEdit(document);
}

void RefEditReactors::LongTransactionReactor::endCheckIn(KrDbLongTransaction& transaction) {
  if (const KrApDocument* const document = RefEditDocument(transaction)) RefEdit::Instance().EndRefEdit(document);
}

// An abort ends the edit through the same call as a check-in, so RefEdit cannot tell from it
// whether the changes were kept.
void RefEditReactors::LongTransactionReactor::abortLongTransaction(KrDbLongTransaction& transaction) {
  if (const KrApDocument* const document = RefEditDocument(transaction)) RefEdit::Instance().EndRefEdit(document);
}

void RefEditReactors::EditorPart::xrefLockFileWillStart(KrDbObjectId id) {
  Service::IEnabler const* const enabler = owner_.enabler();
  // Without an enabler nothing is raised. It is read from the owner at each notification, so a
  // newly set one counts from the next lock on.
  if (enabler == nullptr || !enabler->IsEnabled(id.database())) return;
  RefEdit::Instance().preXrefLockFile.Raise(id);
}

}  // namespace Events
