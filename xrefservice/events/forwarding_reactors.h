#pragma once

// The host reactors through which three event sources hear the host: each
// notification raises the source's event at once, through the source's
// Instance(); nothing is collected. Each reactor belongs to its source,
// which attaches it when made and detaches it when destroyed.

#include <cstdint>
#include <string>

#include "host/app/document_manager.h"
#include "host/app/editor_reactor.h"
#include "host/app/long_transaction.h"
#include "host/db/object_id.h"
#include "xrefservice/export.h"

namespace Service {
class IEnabler;
}

namespace Events {

// Feeds Events::Document.
class KRX_API DocumentReactor : public KrApDocManagerReactor {
 public:
  DocumentReactor() = default;

  void documentCreateStarted(KrApDocument* document) override;
  void documentCreated(KrApDocument* document) override;
  void documentToBeDestroyed(KrApDocument* document) override;
  void documentBecameCurrent(KrApDocument* document) override;
  void documentToBeActivated(KrApDocument* document) override;
  void documentToBeDeactivated(KrApDocument* document) override;
  void documentActivated(KrApDocument* document) override;
};

// Feeds Events::Editor. Drawing-open file names lose one pair of
// surrounding double quotes; pickfirstModified is not passed on during the
// host's live preview.
class KRX_API EditorReactor : public KrEditorReactor {
 public:
  EditorReactor() = default;

  void databaseConstructed(KrDbDatabase* database) override;
  void databaseToBeDestroyed(KrDbDatabase* database) override;
  void commandWillStart(const wchar_t* commandName) override;
  void commandEnded(const wchar_t* commandName) override;
  void commandCancelled(const wchar_t* commandName) override;
  void commandFailed(const wchar_t* commandName) override;
  void lispWillStart(const wchar_t* expression) override;
  void lispEnded() override;
  void lispCancelled() override;
  void beginDwgOpen(const wchar_t* fileName) override;
  void endDwgOpen(const wchar_t* fileName, KrDbDatabase* database) override;
  void sysVarChanged(const wchar_t* name, bool success) override;
  void sysVarWillChange(const wchar_t* name) override;
  void pickfirstModified() override;
  void dwgViewResized(std::int64_t view) override;
  void beginDocClose(KrDbDatabase* database) override;
  void modelessOperationEnded(const wchar_t* context) override;
};

// The drawing-open file name as the events pass it on: null gives "", a
// name of more than two characters that starts and ends with '"' loses
// both, any other is kept.
KRX_API std::wstring WithoutSurroundingQuotes(const wchar_t* fileName);

// Feeds Events::RefEdit: a long-transaction reactor (reference edits
// beginning and ending) and an editor reactor (files of attached drawings
// about to be locked), with the client's enabler.
class KRX_API RefEditReactors {
 public:
  class KRX_API LongTransactionReactor : public KrApLongTransactionReactor {
   public:
    // Check-out begins: the begin rule. Check-in ends, or the transaction
    // is aborted: the end rule. Both only for reference edits of attached
    // drawings (type 1) of a database that a document shows.
    void beginCheckOut(KrDbLongTransaction& transaction) override;
    void endCheckIn(KrDbLongTransaction& transaction) override;
    void abortLongTransaction(KrDbLongTransaction& transaction) override;
  };

  class KRX_API EditorPart : public KrEditorReactor {
   public:
    explicit EditorPart(RefEditReactors& owner) : owner_(owner) {}
    // The host is about to lock the file of the attached drawing holding
    // `id`: raises preXrefLockFile when an enabler is set and accepts the
    // id's database. A handler vetoes with RefEdit::vetoXrefLockFile.
    void xrefLockFileWillStart(KrDbObjectId id) override;

   private:
    RefEditReactors& owner_;
  };

  RefEditReactors() : editor_(*this) {}
  RefEditReactors(RefEditReactors const&) = delete;
  RefEditReactors& operator=(RefEditReactors const&) = delete;

  LongTransactionReactor& longTransactionReactor() noexcept { return longTransaction_; }
  EditorPart& editorReactor() noexcept { return editor_; }
  const Service::IEnabler* enabler() const noexcept { return enabler_; }
  void setEnabler(const Service::IEnabler* enabler) noexcept { enabler_ = enabler; }

 private:
  LongTransactionReactor longTransaction_;
  EditorPart editor_;
  const Service::IEnabler* enabler_ = nullptr;
};

}  // namespace Events
