#pragma once

// The document manager: the open documents, the current one, their locks,
// and the commands queued to them. Owned by the host session; found through
// krDocManagerPtr(). Not copyable. Main thread only.
//
// What its reactors hear, in order:
//   new / open:  documentCreateStarted, (the editor's databaseConstructed
//                and, for an open, beginDwgOpen before and endDwgOpen after
//                the read), documentCreated, then the new document is made
//                current and activated (below), then modules get
//                kDrawingLoaded; a failed open ends with
//                documentCreateCanceled instead of documentCreated;
//   make current, with activation:
//                documentToBeDeactivated (the active one, if any),
//                documentToBeActivated, documentBecameCurrent,
//                documentActivated; without activation only
//                documentBecameCurrent;
//   close:       the editor's beginDocClose, modules get kDrawingUnloaded
//                (with the document's database as the working database),
//                documentToBeDeactivated (when it was active),
//                documentToBeDestroyed, the editor's databaseToBeDestroyed,
//                then the document is destroyed, documentDestroyed (with its
//                file name, or its title when it has none), and the newest
//                remaining document is made current and activated.
// The working database (krdbHostApplicationServices()) follows the current
// document.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app/document.h"
#include "host/export.h"
#include "host/rx/error_status.h"
#include "host/rx/rx_object.h"

class KrApDocManager;

class KORV_HOST_API KrApDocManagerReactor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrApDocManagerReactor);

 public:
  KrApDocManagerReactor() = default;
  KrApDocManagerReactor(KrApDocManagerReactor const&) = delete;
  KrApDocManagerReactor& operator=(KrApDocManagerReactor const&) = delete;
  ~KrApDocManagerReactor() override;

  virtual void documentCreateStarted(KrApDocument* document);
  virtual void documentCreated(KrApDocument* document);
  virtual void documentCreateCanceled(KrApDocument* document);
  virtual void documentToBeDestroyed(KrApDocument* document);
  // After the document is gone: its file name, or its title when it had none.
  virtual void documentDestroyed(const wchar_t* fileName);
  virtual void documentBecameCurrent(KrApDocument* document);
  virtual void documentToBeActivated(KrApDocument* document);
  virtual void documentToBeDeactivated(KrApDocument* document);
  virtual void documentActivated(KrApDocument* document);
};

// Walks the documents in the order they were made. Taking a snapshot, it
// stays good when documents are closed meanwhile (closed ones are skipped).
class KORV_HOST_API KrApDocumentIterator {
 public:
  explicit KrApDocumentIterator(KrApDocManager const* manager);
  KrApDocumentIterator(KrApDocumentIterator const&) = delete;
  KrApDocumentIterator& operator=(KrApDocumentIterator const&) = delete;

  bool done() const;
  void step();
  // Null when done.
  KrApDocument* document() const;

 private:
  void SkipClosed();
  KrApDocManager const* manager_;
  std::vector<KrApDocument*> documents_;
  std::size_t at_ = 0;
};

class KORV_HOST_API KrApDocManager {
 public:
  KrApDocManager();
  KrApDocManager(KrApDocManager const&) = delete;
  KrApDocManager& operator=(KrApDocManager const&) = delete;
  // Closes every document still open (see closeAll()).
  ~KrApDocManager();

  // Which session made it: a new manager always has a new number, so that
  // per-document data kept across sessions can tell it is stale.
  std::uint64_t generation() const noexcept { return generation_; }

  KrApDocument* curDocument() const noexcept { return current_; }
  KrApDocument* mdiActiveDocument() const noexcept { return active_; }
  // The document whose database it is; null for any other database.
  KrApDocument* document(KrDbDatabase const* database) const;
  bool isDocument(KrApDocument const* document) const;
  std::size_t documentCount() const noexcept { return documents_.size(); }
  std::unique_ptr<KrApDocumentIterator> newKrApDocumentIterator() const;
  // The documents in the order they were made.
  std::vector<KrApDocument*> documents() const;

  // Makes the document current (and, with `activate`, the active one),
  // then, when `lockMode` is not kDocLockNone, locks it in that mode.
  Korv::ErrorStatus setCurDocument(KrApDocument* document, int lockMode = KrAp::kDocLockNone,
                                   bool activate = false);
  Korv::ErrorStatus activateDocument(KrApDocument* document);

  // Locks are held per document and nest; each lock is given back by one
  // unlock, newest first. Modes: kDocLockWrite or kDocLockRead, else
  // eLockViolation. The command names are kept with the lock; `prompt` asks
  // the user to wait, which the headless host never needs to.
  Korv::ErrorStatus lockDocument(KrApDocument* document, int lockMode = KrAp::kDocLockWrite,
                                 const wchar_t* globalCommandName = nullptr,
                                 const wchar_t* localCommandName = nullptr, bool prompt = true);
  // eNotLocked when it holds none.
  Korv::ErrorStatus unlockDocument(KrApDocument* document);

  // Reactors are told in the order added; adding one twice adds it once.
  // The reactor stays the caller's.
  void addReactor(KrApDocManagerReactor* reactor);
  void removeReactor(KrApDocManagerReactor* reactor);
  bool hasReactor(KrApDocManagerReactor const* reactor) const;

  // Queues text to run in the document as typed at its command line (lines
  // end with a line feed; ETX characters cancel the running command). It
  // runs when the document is idle: at once when it is idle now and current
  // (or `activate` makes it so), else when the command running in it ends
  // or runQueued() is called. `echo` writes it to the command line.
  Korv::ErrorStatus sendStringToExecute(KrApDocument* document, const wchar_t* text, bool activate = true,
                                        bool wrapUpInactiveDoc = false, bool echo = true);
  // Runs what is queued to idle documents; answers how many strings ran.
  std::size_t runQueued();

  // Host operations behind the NEW, OPEN and CLOSE commands.
  // A new untitled document ("DrawingN.dwg"), made current and active.
  Korv::ErrorStatus newDocument(KrApDocument*& document);
  // A document for the drawing file (a host path), made current and
  // active; the read's status on failure (nothing is left behind). A file
  // open already in another document, or a read-only file, gives a
  // read-only document; `readOnly` asks for one.
  Korv::ErrorStatus openDocument(const wchar_t* fileName, KrApDocument*& document, bool readOnly = false);
  // Why the last openDocument failed: the read's message, "<file>: <cause>"
  // (also written to the command line); empty after a success or a failure
  // that has none.
  std::wstring const& lastOpenError() const noexcept { return lastOpenError_; }
  // Closes without saving. eDocumentBusy while a command runs in it,
  // eUnknownDocument for a pointer that is not an open document.
  Korv::ErrorStatus closeDocument(KrApDocument* document);
  // Closes every document, newest first.
  void closeAll();

  // Host-internal: the function that runs queued text in a document (the
  // session sets the command processor's).
  void setExecutor(std::function<void(KrApDocument&, std::wstring const&)> executor) {
    executor_ = std::move(executor);
  }

  // Host-internal: tells the reactors.
  template <typename... Params, typename... Args>
  void notify(void (KrApDocManagerReactor::*notification)(Params...), Args&&... args) {
    std::vector<KrApDocManagerReactor*> const snapshot = reactors_;
    for (KrApDocManagerReactor* const reactor : snapshot) {
      if (hasReactor(reactor)) (reactor->*notification)(args...);
    }
  }

 private:
  Korv::ErrorStatus Create(const wchar_t* fileName, bool readOnly, KrApDocument*& document);
  void MakeCurrent(KrApDocument* document, bool activate);
  void FollowCurrent();
  bool RunQueuedIn(KrApDocument& document);

  std::uint64_t generation_;
  std::vector<std::unique_ptr<KrApDocument>> documents_;
  KrApDocument* current_ = nullptr;
  KrApDocument* active_ = nullptr;
  int untitledCount_ = 0;
  std::wstring lastOpenError_;
  std::vector<KrApDocManagerReactor*> reactors_;
  std::function<void(KrApDocument&, std::wstring const&)> executor_;
  bool runningQueued_ = false;
};

// The session's document manager; null while no session runs.
KORV_HOST_API KrApDocManager* krDocManagerPtr();

namespace Korv::App::Detail {
// The session sets and clears the process's document manager.
KORV_HOST_API void SetDocManager(KrApDocManager* manager) noexcept;
}  // namespace Korv::App::Detail
