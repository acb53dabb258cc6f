/*
 * Derives a document's lock and idle state, keeps a stack of saved modification states, and moves
 * the document to a new file after a save. The lock list and the closing flag are only read here.
 * Without a database the transaction manager is null and the DBMOD calls answer eNoDatabase.
 */
#include "host/app/document.h"

#include "host/db/database.h"
#include "host/platform/path_mapping.h"
#include "host/util/path.h"

KrApDocument::KrApDocument(std::unique_ptr<KrDbDatabase> database, std::wstring fileName, std::wstring title,
                           bool readOnly)
    : database_(std::move(database)), fileName_(std::move(fileName)), readOnly_(readOnly) {
  cDoc_.SetTitle(title.c_str());
}

// Defined here because destroying database_ needs the full KrDbDatabase type, which the header
// only declares.
KrApDocument::~KrApDocument() = default;

KrDbTransactionManager* KrApDocument::transactionManager() const noexcept {
  return database_ != nullptr ? database_->transactionManager() : nullptr;
}

// A write lock anywhere in the list outranks newer read locks: read, write, read answers
// kDocLockWrite, read alone kDocLockRead. Closing outranks them all.
int KrApDocument::lockMode() const noexcept {
  if (closing_) return KrAp::kDocLockNone;
  int mode = KrAp::kDocUnlocked;
  for (Lock const& lock : locks_) {
    if (lock.mode == KrAp::kDocLockWrite) return KrAp::kDocLockWrite;
    mode = KrAp::kDocLockRead;
  }
  return mode;
}

const wchar_t* KrApDocument::lockGlobalCommandName() const noexcept {
  return locks_.empty() ? L"" : locks_.back().globalName.c_str();
}

const wchar_t* KrApDocument::lockLocalCommandName() const noexcept {
  return locks_.empty() ? L"" : locks_.back().localName.c_str();
}

Korv::ErrorStatus KrApDocument::pushDbmod() {
  if (database_ == nullptr) return Korv::eNoDatabase;
  dbmodStack_.push_back(database_->dbmod());
  return Korv::eOk;
}

Korv::ErrorStatus KrApDocument::popDbmod() {
  if (database_ == nullptr) return Korv::eNoDatabase;
  if (dbmodStack_.empty()) return Korv::eInvalidInput;
  database_->setDbmod(dbmodStack_.back());
  dbmodStack_.pop_back();
  return Korv::eOk;
}

bool KrApDocument::isIdle() const noexcept { return !closing_ && activeCommand_.empty() && locks_.empty(); }

void KrApDocument::setSavedAs(std::wstring const& fileName) {
  fileName_ = fileName;
  cDoc_.SetTitle(Util::Path::GetFileName(fileName).c_str());
  // Both flags are cleared first, so that only a lock held elsewhere on the new file sets them
  // again.
  readOnly_ = false;
  openElsewhere_ = false;
  // The save renamed a new file over the old one: the lock held was on the
  // file that is gone.
  fileLock_.Release();
  if (std::optional<std::string> const native = Korv::Platform::ToNativePath(fileName);
      native && fileLock_.Take(*native) == Korv::App::DrawingFileLock::Outcome::kHeldElsewhere) {
    readOnly_ = true;
    openElsewhere_ = true;
  }
}
