#pragma once

// A document: one drawing open in the host, with its database, its file
// name, its locks and the commands queued to it. Documents are made and
// destroyed only by the document manager (host/app/document_manager.h),
// which owns them; a document pointer is good until the manager reports the
// document destroyed. Not copyable. Main thread only.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/app/drawing_file_lock.h"
#include "host/export.h"
#include "host/platform/cstring.h"
#include "host/rx/error_status.h"

class KrApDocManager;
class KrDbDatabase;
namespace Korv::App {
class CommandProcessor;
}
class KrDbTransactionManager;

namespace KrAp {

// A document's lock mode, a bit set. A document without a write lock
// answers kDocUnlocked or kDocLockRead (or kDocLockNone while it is being
// made or destroyed); kDocLockWrite while any write lock is held.
enum DocLockMode : int {
  kDocLockNone = 0,
  kDocUnlocked = 2,
  kDocLockWrite = 4,
  kDocLockRead = 0x20,
};

}  // namespace KrAp

// The framework document object that shows a document; it carries the
// document's title ("Drawing1.dwg" for a new drawing, else the file name).
class KORV_HOST_API CDocument {
 public:
  CString GetTitle() const { return CString(title_); }
  void SetTitle(const wchar_t* title) { title_ = title != nullptr ? title : L""; }

 private:
  std::wstring title_;
};

class KORV_HOST_API KrApDocument {
 public:
  KrApDocument(KrApDocument const&) = delete;
  KrApDocument& operator=(KrApDocument const&) = delete;
  ~KrApDocument();

  // The host path of the drawing file; empty for a drawing never saved.
  const wchar_t* fileName() const noexcept { return fileName_.c_str(); }
  bool isNamed() const noexcept { return !fileName_.empty(); }
  // The framework document (its title) and the title itself.
  CDocument* cDoc() noexcept { return &cDoc_; }
  CDocument const* cDoc() const noexcept { return &cDoc_; }
  std::wstring title() const { return cDoc_.GetTitle().GetString(); }

  KrDbDatabase* database() const noexcept { return database_.get(); }
  KrDbTransactionManager* transactionManager() const noexcept;

  // The lock mode (KrAp::DocLockMode); the command names of the newest lock,
  // empty when there is none or it was given none.
  int lockMode() const noexcept;
  const wchar_t* lockGlobalCommandName() const noexcept;
  const wchar_t* lockLocalCommandName() const noexcept;

  // Opened read-only: its file was read-only, or the drawing was already
  // open in another document. Saving it to its own file is refused.
  bool isReadOnly() const noexcept { return readOnly_; }
  // Opened read-only because another host (another process, or another
  // document) holds the drawing's file lock (host/app/drawing_file_lock.h).
  // A document that is not read-only holds that lock while it is open.
  bool isOpenElsewhere() const noexcept { return openElsewhere_; }

  // Saves the database's modification state (DBMOD) and gives it back, so
  // that work the user did not do leaves the drawing as modified as it was.
  // Pushes nest; popDbmod without a push answers eInvalidInput.
  Korv::ErrorStatus pushDbmod();
  Korv::ErrorStatus popDbmod();

  // True when a command queued with sendStringToExecute can run now: no
  // command runs in the document and it holds no lock.
  bool isIdle() const noexcept;
  // True when the document can take a command queued now: it is not closing
  // and no command runs in it. A lock held by modeless work does not count:
  // the queued text waits for it and runs once the document is idle.
  bool canTakeQueuedCommand() const noexcept { return !closing_ && activeCommand_.empty(); }

  // The name of the command running in the document (empty when none).
  std::wstring const& activeCommand() const noexcept { return activeCommand_; }
  // The name of the attached drawing being edited in place (REFEDITNAME);
  // empty when none. Set by the reference editing commands.
  std::wstring const& refEditName() const noexcept { return refEditName_; }
  void setRefEditName(std::wstring name) { refEditName_ = std::move(name); }

  // Host-internal (the command processor): the command that runs in the
  // document, and the file the document was saved to (it takes the file's
  // name and title and is no longer read-only; it takes the file lock of the
  // file written, and is read-only again should another host hold it).
  void setActiveCommand(std::wstring name) { activeCommand_ = std::move(name); }
  void setSavedAs(std::wstring const& fileName);

 private:
  friend class KrApDocManager;
  struct Lock {
    int mode;
    std::wstring globalName;
    std::wstring localName;
  };
  KrApDocument(std::unique_ptr<KrDbDatabase> database, std::wstring fileName, std::wstring title, bool readOnly);

  std::unique_ptr<KrDbDatabase> database_;
  std::wstring fileName_;
  CDocument cDoc_;
  bool readOnly_;
  bool openElsewhere_ = false;
  Korv::App::DrawingFileLock fileLock_;
  bool closing_ = false;
  std::vector<Lock> locks_;
  std::vector<int> dbmodStack_;
  std::wstring activeCommand_;
  std::wstring refEditName_;
  struct QueuedText {
    std::wstring text;
    bool echo;
  };
  std::deque<QueuedText> queued_;
};
