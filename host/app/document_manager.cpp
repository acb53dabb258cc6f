/*
 * Keeps a session's drawings in one owning list and moves two pointers over it, the current
 * document and the active one, with the working database set from the current one. Create serves
 * both new and open: it lists the document, announces it, reads the file if there is one, then
 * hands it to MakeCurrent. closeDocument undoes this and may pick a successor. Queued text waits
 * in its document until runQueued passes it to the executor. Reactors and modules are called in
 * the middle of these steps and may change the list, so pointers are checked again with
 * isDocument.
 */
#include "host/app/document_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "host/app/app_status.h"
#include "host/app/command_line.h"
#include "host/app/dynamic_linker.h"
#include "host/app/editor.h"
#include "host/db/database.h"
#include "host/db/host_application_services.h"
#include "host/db/one_open_file_times.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/path.h"

KORV_RX_DEFINE_MEMBERS(KrApDocManagerReactor, KrRxObject, 0, 0, nullptr, L"")

KrApDocManagerReactor::~KrApDocManagerReactor() = default;
void KrApDocManagerReactor::documentCreateStarted(KrApDocument*) {}
void KrApDocManagerReactor::documentCreated(KrApDocument*) {}
void KrApDocManagerReactor::documentCreateCanceled(KrApDocument*) {}
void KrApDocManagerReactor::documentToBeDestroyed(KrApDocument*) {}
void KrApDocManagerReactor::documentDestroyed(const wchar_t*) {}
void KrApDocManagerReactor::documentBecameCurrent(KrApDocument*) {}
void KrApDocManagerReactor::documentToBeActivated(KrApDocument*) {}
void KrApDocManagerReactor::documentToBeDeactivated(KrApDocument*) {}
void KrApDocManagerReactor::documentActivated(KrApDocument*) {}

namespace {

KrApDocManager* theManager = nullptr;
std::atomic<std::uint64_t> generations{0};

// Queued text that keeps queuing more must not keep the host busy forever.
constexpr std::size_t kMaxQueuedRunsPerCall = 10000;

template <typename... Params, typename... Args>
void NotifyEditor(void (KrEditorReactor::*notification)(Params...), Args&&... args) {
  if (KrEditor* const editor = krEditor()) editor->notify(notification, std::forward<Args>(args)...);
}

// A file without any write permission is read-only as a file with the
// platform's read-only attribute is: for every user, the administrator too
// (whom access() would let write it).
bool IsWritable(std::wstring const& hostPath) {
  // The tests short-circuit, so a path with no native form and a missing file both count as not
  // writable. The mode bits are tested apart from access(): 0444 & 0222 is 0, read-only even for
  // root, while 0644 leaves 0200 and passes if access() did.
  std::optional<std::string> const native = Korv::Platform::ToNativePath(hostPath);
  struct stat status {};
  return native && ::access(native->c_str(), W_OK) == 0 && ::stat(native->c_str(), &status) == 0 &&
         (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

void Korv::App::Detail::SetDocManager(KrApDocManager* manager) noexcept { theManager = manager; }

KrApDocManager* krDocManagerPtr() { return theManager; }

// The list is the iterator's own copy, so opening or closing documents does not shift at_, and
// documents opened later are not visited.
KrApDocumentIterator::KrApDocumentIterator(KrApDocManager const* manager)
    : manager_(manager), documents_(manager->documents()) {
  SkipClosed();
}

bool KrApDocumentIterator::done() const { return at_ >= documents_.size(); }

void KrApDocumentIterator::step() {
  if (!done()) ++at_;
  SkipClosed();
}

KrApDocument* KrApDocumentIterator::document() const { return done() ? nullptr : documents_[at_]; }

// Asks the manager by address without touching the document, because a closed one is already
// destroyed. The manager must outlive the iterator.
void KrApDocumentIterator::SkipClosed() {
  while (at_ < documents_.size() && !manager_->isDocument(documents_[at_])) ++at_;
}

KrApDocManager::KrApDocManager() : generation_(++generations) {}

// Closing in the destructor's body means the reactor list and the other members still exist while
// the reactors are told.
KrApDocManager::~KrApDocManager() { closeAll(); }

KrApDocument* KrApDocManager::document(KrDbDatabase const* database) const {
  if (database == nullptr) return nullptr;
  for (auto const& document : documents_) {
    if (document->database() == database) return document.get();
  }
  return nullptr;
}

// Compares addresses and does not read through the pointer, so a caller may pass one whose
// document has been closed and get false.
bool KrApDocManager::isDocument(KrApDocument const* document) const {
  return document != nullptr && std::any_of(documents_.begin(), documents_.end(),
                                            [document](auto const& entry) { return entry.get() == document; });
}

std::unique_ptr<KrApDocumentIterator> KrApDocManager::newKrApDocumentIterator() const {
  return std::make_unique<KrApDocumentIterator>(this);
}

std::vector<KrApDocument*> KrApDocManager::documents() const {
  std::vector<KrApDocument*> result;
  result.reserve(documents_.size());
  for (auto const& document : documents_) result.push_back(document.get());
  return result;
}

void KrApDocManager::FollowCurrent() {
  krdbHostApplicationServices()->setWorkingDatabase(current_ != nullptr ? current_->database() : nullptr);
}

// Current and active can differ, so the two are tested apart: a document that is current but not
// active is still activated, without documentBecameCurrent. The "to be" notifications go out
// before either pointer moves; each later one follows the change it reports, with the working
// database already switched.
void KrApDocManager::MakeCurrent(KrApDocument* document, bool activate) {
  if (document == current_ && (!activate || document == active_)) return;
  if (activate && document != active_) {
    if (active_ != nullptr) notify(&KrApDocManagerReactor::documentToBeDeactivated, active_);
    notify(&KrApDocManagerReactor::documentToBeActivated, document);
  }
  bool const becomesCurrent = document != current_;
  current_ = document;
  FollowCurrent();
  if (becomesCurrent) notify(&KrApDocManagerReactor::documentBecameCurrent, document);
  if (activate && document != active_) {
    active_ = document;
    notify(&KrApDocManagerReactor::documentActivated, document);
  }
}

Korv::ErrorStatus KrApDocManager::setCurDocument(KrApDocument* document, int lockMode, bool activate) {
  if (!isDocument(document)) return document == nullptr ? Korv::eNoDocument : Korv::eUnknownDocument;
  // The switch comes before the lock, so a bad lock mode returns eLockViolation with the document
  // already current.
  MakeCurrent(document, activate);
  return lockMode == KrAp::kDocLockNone ? Korv::eOk : lockDocument(document, lockMode);
}

Korv::ErrorStatus KrApDocManager::activateDocument(KrApDocument* document) {
  return setCurDocument(document, KrAp::kDocLockNone, true);
}

Korv::ErrorStatus KrApDocManager::lockDocument(KrApDocument* document, int lockMode,
                                               const wchar_t* globalCommandName, const wchar_t* localCommandName,
                                               bool /*prompt*/) {
  if (!isDocument(document)) return document == nullptr ? Korv::eNoDocument : Korv::eUnknownDocument;
  if (lockMode != KrAp::kDocLockWrite && lockMode != KrAp::kDocLockRead) return Korv::eLockViolation;
  // Locks are stacked without regard to those already held, so a write lock on top of a read lock
  // is accepted. Null names become empty strings, since a std::wstring cannot be built from a null
  // pointer.
  document->locks_.push_back({lockMode, globalCommandName != nullptr ? globalCommandName : L"",
                              localCommandName != nullptr ? localCommandName : L""});
  return Korv::eOk;
}

Korv::ErrorStatus KrApDocManager::unlockDocument(KrApDocument* document) {
  if (!isDocument(document)) return document == nullptr ? Korv::eNoDocument : Korv::eUnknownDocument;
  if (document->locks_.empty()) return Korv::eNotLocked;
  document->locks_.pop_back();
  return Korv::eOk;
}

void KrApDocManager::addReactor(KrApDocManagerReactor* reactor) {
  if (reactor != nullptr && !hasReactor(reactor)) reactors_.push_back(reactor);
}

// May be called during a notification: notify walks a copy of the list and asks hasReactor before
// each call, so a reactor removed part way is not called.
void KrApDocManager::removeReactor(KrApDocManagerReactor* reactor) {
  reactors_.erase(std::remove(reactors_.begin(), reactors_.end(), reactor), reactors_.end());
}

bool KrApDocManager::hasReactor(KrApDocManagerReactor const* reactor) const {
  return std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end();
}

Korv::ErrorStatus KrApDocManager::sendStringToExecute(KrApDocument* document, const wchar_t* text, bool activate,
                                                      bool /*wrapUpInactiveDoc*/, bool echo) {
  if (!isDocument(document)) return document == nullptr ? Korv::eNoDocument : Korv::eUnknownDocument;
  if (text == nullptr) return Korv::eInvalidInput;
  // Queued before activation, so reactors told of the activation find the text already there.
  document->queued_.push_back({text, echo});
  if (activate) activateDocument(document);
  return Korv::eOk;
}

// Takes at most one string. It is popped before the executor runs, so a command that queues more
// text does not meet the same string again. With no executor set, the text is dropped but still
// counts as run.
bool KrApDocManager::RunQueuedIn(KrApDocument& document) {
  if (!document.isIdle() || document.queued_.empty()) return false;
  KrApDocument::QueuedText queued = std::move(document.queued_.front());
  document.queued_.pop_front();
  if (queued.echo) Korv::App::CommandLine::Write(queued.text);
  if (current_ != &document) MakeCurrent(&document, false);
  if (executor_) executor_(document, queued.text);
  return true;
}

// Runs one string per pass, then looks from the oldest document again. With two strings in the
// first idle document and one in the second, both of the first's run before the second's, and the
// answer is 3. At the limit the loop stops and the rest stay queued for the next call.
std::size_t KrApDocManager::runQueued() {
  if (runningQueued_) return 0;  // a queued command that ends runs the rest from here
  runningQueued_ = true;
  std::size_t ran = 0;
  bool progress = true;
  while (progress && ran < kMaxQueuedRunsPerCall) {
    progress = false;
    for (KrApDocument* const document : documents()) {
      if (isDocument(document) && RunQueuedIn(*document)) {
        ++ran;
        progress = true;
        break;  // the documents may have changed: start over
      }
    }
  }
  runningQueued_ = false;
  return ran;
}

Korv::ErrorStatus KrApDocManager::Create(const wchar_t* fileName, bool readOnly, KrApDocument*& result) {
  result = nullptr;
  lastOpenError_.clear();
  // Up to the modules' being told of the drawing: their graphs take the
  // file times the load read.
  Korv::Db::OneOpenFileTimes const fileTimes;
  bool const open = fileName != nullptr;
  std::wstring path;
  std::wstring title;
  if (open) {
    if (*fileName == L'\0') return Korv::eInvalidInput;
    path = Korv::Platform::FullHostPath(fileName).value_or(fileName);
    title = Util::Path::GetFileName(path);
    // Case is ignored, so Plan.dwg and PLAN.DWG in one folder count as the same file.
    for (auto const& other : documents_) {
      if (Util::Order(other->fileName_, path, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) readOnly = true;
    }
    if (!IsWritable(path)) readOnly = true;
    NotifyEditor(&KrEditorReactor::beginDwgOpen, fileName);
  } else {
    // The count is not given back on close: after Drawing1 and Drawing2 comes Drawing3, even if
    // Drawing2 is gone.
    title = L"Drawing" + std::to_wstring(++untitledCount_) + L".dwg";
  }
  auto database = std::make_unique<KrDbDatabase>(!open);
  KrDbDatabase* const db = database.get();
  // Listed before the first document notification, so isDocument already holds for the reactors
  // told of it.
  documents_.push_back(std::unique_ptr<KrApDocument>(
      new KrApDocument(std::move(database), open ? path : std::wstring(), title, readOnly)));
  KrApDocument* const document = documents_.back().get();
  // The file lock before the read: a drawing another host holds is read as
  // it stands and opened read-only.
  if (open && !readOnly) {
    std::optional<std::string> const native = Korv::Platform::ToNativePath(path);
    // kNotLockable goes on without a lock and leaves the document writable. A missing file does
    // not get this far, as IsWritable has already made it read-only.
    if (native && document->fileLock_.Take(*native) == Korv::App::DrawingFileLock::Outcome::kHeldElsewhere) {
      document->readOnly_ = true;
      document->openElsewhere_ = true;
    }
  }
  notify(&KrApDocManagerReactor::documentCreateStarted, document);
  NotifyEditor(&KrEditorReactor::databaseConstructed, db);
  if (open) {
    Korv::ErrorStatus const status = db->readDwgFile(path.c_str());
    if (status != Korv::eOk) {
      lastOpenError_ = db->lastFileError();
      Korv::App::CommandLine::Write(lastOpenError_ + L"\n");
      notify(&KrApDocManagerReactor::documentCreateCanceled, document);
      NotifyEditor(&KrEditorReactor::databaseToBeDestroyed, db);
      // Searched for rather than popped from the back, since a reactor told along the way may have
      // added documents after it.
      documents_.erase(std::find_if(documents_.begin(), documents_.end(),
                                    [document](auto const& entry) { return entry.get() == document; }));
      FollowCurrent();
      return status;
    }
    NotifyEditor(&KrEditorReactor::endDwgOpen, fileName, db);
  }
  notify(&KrApDocManagerReactor::documentCreated, document);
  MakeCurrent(document, true);
  if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) linker->sendToAll(Korv::App::kDrawingLoaded, document);
  // A reactor or module may have closed the document during the calls above, so a caller can get
  // eOk with a null result and must check.
  result = isDocument(document) ? document : nullptr;
  return Korv::eOk;
}

Korv::ErrorStatus KrApDocManager::newDocument(KrApDocument*& document) { return Create(nullptr, false, document); }

Korv::ErrorStatus KrApDocManager::openDocument(const wchar_t* fileName, KrApDocument*& document, bool readOnly) {
  // Create would take a null name as a request for a new drawing.
  if (fileName == nullptr) {
    document = nullptr;
    return Korv::eInvalidInput;
  }
  return Create(fileName, readOnly, document);
}

Korv::ErrorStatus KrApDocManager::closeDocument(KrApDocument* document) {
  if (!isDocument(document)) return document == nullptr ? Korv::eNoDocument : Korv::eUnknownDocument;
  // Both refusals come before anything is announced. closing_ catches a reactor that closes the
  // document it is being told about. Locks do not hold up a close.
  if (document->closing_) return Korv::eDocumentBusy;
  if (!document->activeCommand_.empty()) return Korv::eDocumentBusy;
  KrDbDatabase* const db = document->database();
  NotifyEditor(&KrEditorReactor::beginDocClose, db);
  // Modules take the working database as the drawing being unloaded.
  krdbHostApplicationServices()->setWorkingDatabase(db);
  if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) {
    linker->sendToAll(Korv::App::kDrawingUnloaded, document);
  }
  document->closing_ = true;
  if (document == active_) notify(&KrApDocManagerReactor::documentToBeDeactivated, document);
  notify(&KrApDocManagerReactor::documentToBeDestroyed, document);
  NotifyEditor(&KrEditorReactor::databaseToBeDestroyed, db);
  // Copied now, because the document is gone by the time documentDestroyed is told.
  std::wstring const name = document->isNamed() ? std::wstring(document->fileName()) : document->title();
  if (current_ == document) current_ = nullptr;
  if (active_ == document) active_ = nullptr;
  krdbHostApplicationServices()->setWorkingDatabase(nullptr);
  auto const found = std::find_if(documents_.begin(), documents_.end(),
                                  [document](auto const& entry) { return entry.get() == document; });
  // Taken out of the list before it is destroyed, so isDocument already answers false while its
  // destructor runs.
  std::unique_ptr<KrApDocument> gone = std::move(*found);
  documents_.erase(found);
  gone.reset();
  notify(&KrApDocManagerReactor::documentDestroyed, name.c_str());
  // The newest remaining document takes over when none is current. Otherwise the current one
  // stays, and FollowCurrent undoes the switch of the working database made for the modules.
  if (current_ == nullptr && !documents_.empty()) {
    MakeCurrent(documents_.back().get(), true);
  } else {
    FollowCurrent();
  }
  return Korv::eOk;
}

// The loop relies on closeDocument shrinking the list. A command still marked as running would
// make it answer eDocumentBusy, leaving the same document at the back for the next pass, so the
// mark is cleared first.
void KrApDocManager::closeAll() {
  while (!documents_.empty()) {
    KrApDocument* const newest = documents_.back().get();
    newest->activeCommand_.clear();  // the session is ending: nothing runs any more
    newest->locks_.clear();
    closeDocument(newest);
  }
}
