/*
 * Keeps an editor's attached reactors, pick-first selection and keyboard focus, and gives access
 * to the session's editor. A change to the selection is stored first and then announced through
 * notify, which walks a copy of the reactor list. The free functions look the editor up in the
 * system registry on each call instead of caching it, and answer null or false when there is none.
 */
#include "host/app/editor.h"

#include <algorithm>

#include "host/app/system_registry.h"

KORV_RX_DEFINE_MEMBERS(KrEditorReactor, KrRxObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrEditor, KrRxObject, 0, 0, nullptr, L"")

KrEditorReactor::~KrEditorReactor() = default;
void KrEditorReactor::commandWillStart(const wchar_t*) {}
void KrEditorReactor::commandEnded(const wchar_t*) {}
void KrEditorReactor::commandCancelled(const wchar_t*) {}
void KrEditorReactor::commandFailed(const wchar_t*) {}
void KrEditorReactor::lispWillStart(const wchar_t*) {}
void KrEditorReactor::lispEnded() {}
void KrEditorReactor::lispCancelled() {}
void KrEditorReactor::beginDwgOpen(const wchar_t*) {}
void KrEditorReactor::endDwgOpen(const wchar_t*, KrDbDatabase*) {}
void KrEditorReactor::databaseConstructed(KrDbDatabase*) {}
void KrEditorReactor::databaseToBeDestroyed(KrDbDatabase*) {}
void KrEditorReactor::sysVarWillChange(const wchar_t*) {}
void KrEditorReactor::sysVarChanged(const wchar_t*, bool) {}
void KrEditorReactor::pickfirstModified() {}
void KrEditorReactor::dwgViewResized(std::int64_t) {}
void KrEditorReactor::beginDocClose(KrDbDatabase*) {}
void KrEditorReactor::modelessOperationWillStart(const wchar_t*) {}
void KrEditorReactor::modelessOperationEnded(const wchar_t*) {}
void KrEditorReactor::beginSave(KrDbDatabase*, const wchar_t*) {}
void KrEditorReactor::saveComplete(KrDbDatabase*, const wchar_t*) {}
void KrEditorReactor::abortSave(KrDbDatabase*) {}

// The editor's windows share its one focus_ pointer, so setting it here takes the focus from the
// other window. It starts null, so neither has the focus at first.
void KrEdWindow::SetFocus() { editor_->focus_ = this; }
bool KrEdWindow::HasFocus() const { return editor_->focus_ == this; }

KrEditor::KrEditor() : drawingView_(this), commandLine_(this) {}
KrEditor::~KrEditor() = default;

void KrEditor::addReactor(KrEditorReactor* reactor) {
  // Null and repeated pointers are dropped, so a reactor hears each notification once and a single
  // removeReactor detaches it.
  if (reactor != nullptr && !hasReactor(reactor)) reactors_.push_back(reactor);
}

void KrEditor::removeReactor(KrEditorReactor* reactor) {
  // This may run inside a notification: if the first of three reactors removes the second,
  // notify's hasReactor check skips it and goes on to the third.
  reactors_.erase(std::remove(reactors_.begin(), reactors_.end(), reactor), reactors_.end());
}

bool KrEditor::hasReactor(KrEditorReactor const* reactor) const {
  return std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end();
}

void KrEditor::setPickfirst(std::vector<std::uint64_t> ids) {
  // Stored before the call below, so a reactor that reads pickfirst() while it is told sees the
  // new ids.
  pickfirst_ = std::move(ids);
  notify(&KrEditorReactor::pickfirstModified);
}

std::int64_t KrEditor::drawingViewValue() const noexcept {
  // The window is a member of the editor, so this address stays the same for the editor's
  // lifetime.
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&drawingView_));
}

void KrEditor::resizeDrawingView() { notify(&KrEditorReactor::dwgViewResized, drawingViewValue()); }

KrEditor* krEditor() { return KrEditor::cast(krrxSysRegistry()->at(Korv::App::kEditorName)); }

KrEdWindow* kredGetKorvDwgView() {
  KrEditor* const editor = krEditor();
  return editor != nullptr ? editor->drawingView() : nullptr;
}

KrEdWindow* kredGetKorvDockCmdLine() {
  KrEditor* const editor = krEditor();
  return editor != nullptr ? editor->commandLineWindow() : nullptr;
}

bool kredIsLivePreviewStarted() {
  KrEditor const* const editor = krEditor();
  return editor != nullptr && editor->isLivePreviewStarted();
}
