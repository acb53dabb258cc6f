/*
 * Turns the start and end of a reference edit into events, using a flag kept in the document's
 * data to drop repeated reports. Instance() builds the single source and hooks its reactor pair to
 * the host, and the destructor unhooks it. Begin and end mirror each other: test the flag, raise
 * the event, check that the document still exists, then change the flag.
 */
#include "xrefservice/events/ref_edit_source.h"

#include "xrefservice/events/forwarding_reactors.h"
#include "xrefservice/events/host_editor.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/long_transaction.h"
#include "xrefservice/request/doc_data.h"

namespace Events {

namespace {

// Without a document manager the document counts as not open.
bool IsOpen(const KrApDocument* document) {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr && manager->isDocument(document);
}

}  // namespace

std::unique_ptr<RefEdit> RefEdit::m_pInstance;

RefEdit::RefEdit() = default;

RefEdit::~RefEdit() {
  // Both reactors must leave the host before reactors_ frees them, or the host would keep pointers
  // to destroyed objects.
  if (reactors_ == nullptr) return;
  if (KrEditor* const editor = Detail::HostEditor()) editor->removeReactor(&reactors_->editorReactor());
  if (KrApLongTransactionManager* const manager = krapLongTransactionManagerPtr()) {
    manager->removeReactor(&reactors_->longTransactionReactor());
  }
}

RefEdit& RefEdit::Instance() {
  if (m_pInstance == nullptr) m_pInstance.reset(new RefEdit());
  RefEdit& source = *m_pInstance;
  if (source.reactors_ == nullptr) {
    source.reactors_ = std::make_unique<RefEditReactors>();
    if (KrApLongTransactionManager* const manager = krapLongTransactionManagerPtr()) {
      manager->addReactor(&source.reactors_->longTransactionReactor());
    }
    if (KrEditor* const editor = Detail::HostEditor()) editor->addReactor(&source.reactors_->editorReactor());
  }
  return source;
}

// The static pointer is null before the destructor runs, so Exists() is already false during the
// teardown.
void RefEdit::Destroy() { std::unique_ptr<RefEdit> const gone = std::move(m_pInstance); }

// Relies on the pair that Instance() makes before it hands out the source.
void RefEdit::Initialize(const Service::IEnabler* enabler) { reactors_->setEnabler(enabler); }

void RefEdit::BeginRefEdit(const KrApDocument* document) {
  if (document == nullptr) return;
  exkr_service::CDocData& data = exkr_service::CDocData::docData(*document);
  if (data.Flag(exkr_service::CDocData::kFlagRefEdit)) return;
  BeginXrefEdit.Raise();
  // A handler may have closed the document, dropping its data: then there
  // is nothing left to mark.
  if (!IsOpen(document)) return;
  // The data is looked up again because the reference taken before the raise may no longer be
  // valid.
  exkr_service::CDocData::docData(*document).SetFlag(exkr_service::CDocData::kFlagRefEdit, true);
}

void RefEdit::EndRefEdit(const KrApDocument* document) {
  if (document == nullptr) return;
  exkr_service::CDocData& data = exkr_service::CDocData::docData(*document);
  if (!data.Flag(exkr_service::CDocData::kFlagRefEdit)) return;
  AbortXrefEdit.Raise();
  if (!IsOpen(document)) return;
  exkr_service::CDocData::docData(*document).SetFlag(exkr_service::CDocData::kFlagRefEdit, false);
}

void RefEdit::vetoXrefLockFile() { reactors_->editorReactor().veto(); }

// An event added to the class needs its own line here.
void RefEdit::__RemoveAllEventHandlers(void* receiver) {
  BeginXrefEdit.RemoveReceiver(receiver);
  EndXrefEdit.RemoveReceiver(receiver);
  AbortXrefEdit.RemoveReceiver(receiver);
  preXrefLockFile.RemoveReceiver(receiver);
}

}  // namespace Events
