/*
 * Answers questions about open documents by combining the host's document list, its system
 * variables and its long transactions. The file questions first look for a document open on the
 * path, and the modified state is read from DBMOD, which follows the current document, so that
 * document is switched for the read and then restored. Reference editing is judged by the
 * document's own flag first and by REFEDITNAME after that.
 */
#include "xrefservice/state/document_queries.h"

#include <array>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor_functions.h"
#include "host/app/long_transaction.h"
#include "host/db/host_application_services.h"
#include "host/platform/modules.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/request/doc_data.h"

namespace KrxUtil {

namespace {

short ShortVariable(wchar_t const* name) {
  short value = 0;
  // A failed read gives 0, which the callers here take as not modified, not titled and not
  // single-document.
  if (kred::GetVar(name, value) != kred::kNormal) return 0;
  return value;
}

std::wstring StringVariable(wchar_t const* name) {
  std::wstring value;
  if (kred::GetVar(name, value) != kred::kNormal) return {};
  return value;
}

KrApDocument* DocumentOpenOn(Util::AbsoluteFilePath const& path) {
  KrApDocManager const* const manager = krDocManagerPtr();
  if (manager == nullptr) return nullptr;
  for (auto documents = manager->newKrApDocumentIterator(); !documents->done(); documents->step()) {
    KrApDocument* const document = documents->document();
    // The comparison is made by the path type, with the document's name converted to a string; the
    // first match wins.
    if (document != nullptr && path == std::wstring(document->fileName())) return document;
  }
  return nullptr;
}

// The document's long transaction edits a block of the drawing itself in
// place (type 1 is the editing of an attached drawing).
bool EditsItsOwnBlockInPlace(KrApDocument const* document) {
  KrApLongTransactionManager const* const transactions = krapLongTransactionManagerPtr();
  if (document == nullptr || transactions == nullptr) return false;
  KrDbObjectId const id = transactions->currentLongTransactionFor(document);
  // No long transaction, or one that cannot be opened below, gives false, so IsInRefEditState then
  // relies on REFEDITNAME alone.
  if (id.isNull()) return false;
  ZdxUtil::ObjectPointer<KrDbLongTransaction> const transaction(id, KrDb::kForRead);
  return transaction.hasObject() && transaction->type() != KrDbLongTransaction::kXrefDb;
}

}  // namespace

bool FileIsOpenInGUIReadOnly(const Attachment::FileData& record, bool& readOnly) {
  KrApDocument const* const document = DocumentOpenOn(record.AbsoluteFilePath());
  if (document == nullptr) return false;
  readOnly = document->isReadOnly();
  return true;
}

bool FileIsOpenInGUISaved(const Attachment::FileData& record, bool& saved) {
  return FileIsOpenInGUISaved(record.AbsoluteFilePath(), saved);
}

bool FileIsOpenInGUISaved(const Util::AbsoluteFilePath& path, bool& saved) {
  KrApDocument* const document = DocumentOpenOn(path);
  if (document == nullptr) return false;
  KrApDocManager* const manager = krDocManagerPtr();
  // Remembered before the switch below, because afterwards the host would name the queried
  // document as current.
  KrApDocument* const current = manager->curDocument();
  // The current document is put back even when the question throws.
  struct Restore {
    KrApDocManager* manager;
    KrApDocument* current;
    ~Restore() {
      // There may have been no current document, and one that the manager no longer knows must not
      // be made current again.
      if (current != nullptr && manager->isDocument(current)) {
        manager->setCurDocument(current, KrAp::kDocLockNone, false);
      }
    }
  } const restore{manager, current};
  manager->setCurDocument(document, KrAp::kDocLockNone, false);
  // Reads DBMOD of the document just made current, so it must stay after the switch; the restore
  // runs when the function returns.
  if (isDocModified()) saved = false;
  return true;
}

bool isDocModified(short dbmod) {
  // Bit 32 is ignored whatever the host's mask says. With a mask of 0, a value of 32 leaves 0 and
  // is not modified, while 33 leaves 1 and is.
  int const ignored = kredGetDbModIgnoreMask() | 32;
  return (dbmod & ~ignored) != 0;
}

bool isDocModified() { return isDocModified(ShortVariable(L"DBMOD")); }

bool isDocTitled() { return ShortVariable(L"DWGTITLED") == 1; }

KrApDocument& GetDocFromDb(const KrDbDatabase& database) {
  // The pointer overload does the lookup; its null result is what leads to the current document.
  if (KrApDocument* const document = GetDocFromDb(&database)) return *document;
  return *krDocManagerPtr()->curDocument();
}

KrApDocument* GetDocFromDb(const KrDbDatabase* database) {
  KrApDocManager const* const manager = krDocManagerPtr();
  return manager != nullptr && database != nullptr ? manager->document(database) : nullptr;
}

bool IsSDIMode() { return ShortVariable(L"SDI") != 0; }

bool IsInRefEditState(const KrDbDatabase* database) {
  KrApDocument const* document = nullptr;
  if (database != nullptr) {
    document = GetDocFromDb(database);
    if (document != nullptr && exkr_service::CDocData::docData(*document).Flag(exkr_service::CDocData::kFlagRefEdit)) {
      // The flag outlives a reference edit whose transaction is gone.
      KrApLongTransactionManager const* const transactions = krapLongTransactionManagerPtr();
      KrDbObjectId const id = transactions != nullptr ? transactions->currentLongTransactionFor(document) : KrDbObjectId();
      // The flag alone means editing, even when there is no transaction id. Only an id that is
      // valid but erased shows that the edit is over.
      return !(id.isValid() && id.isErased());
    }
  } else {
    KrApDocManager const* const manager = krDocManagerPtr();
    document = manager != nullptr ? manager->curDocument() : nullptr;
  }
  // Reached without a database, or when its document is not found or lacks the flag. A name of
  // only blanks counts as no edit.
  if (Util::Trim(StringVariable(L"REFEDITNAME")).empty()) return false;
  // REFEDITNAME is also set when a block of the drawing itself is edited, so that case is taken
  // out here.
  return !EditsItsOwnBlockInPlace(document);
}

bool IsDGNPartiallySupported() {
  // A module already loaded settles the question without a search of the disk.
  if (GetModuleHandleW(L"KrDgnIO.zdx") != nullptr) return true;
  std::array<wchar_t, 260> buffer{};
  DWORD const length = SearchPathW(nullptr, L"KrDgnIO.zdx", nullptr, buffer.size(), buffer.data(), nullptr);
  // SearchPathW returns 0 when nothing is found and the size it needs when the buffer is too
  // small, so a length of 260 or more is not a usable result.
  return length >= 2 && length < buffer.size();
}

std::wstring GetDrawingFileDirectory(const KrApDocument* document, bool& remote) {
  // Set before the early returns, so the caller's flag is defined even for a null document.
  remote = false;
  if (document == nullptr) return {};
  std::wstring const name = document->fileName();
  std::array<wchar_t, 1024> url{};
  KrDbHostApplicationServices const* const services = krdbHostApplicationServices();
  remote = services != nullptr && services->isRemoteFile(name.c_str(), url.data(), url.size());
  if (remote) {
    std::wstring const address(url.data());
    std::size_t const slash = address.rfind(L'/');
    // The slash is kept: "a/b.dwg" gives "a/". An address without a slash has no folder and gives
    // an empty string, with remote still true.
    return slash == std::wstring::npos ? std::wstring() : address.substr(0, slash + 1);
  }
  if (name.empty()) return {};
  // An automatic-save file can lie in a folder other than its drawing's, so its own path is not
  // used, not even when the host gives no prefix.
  if (Util::Order(Util::Path::GetExtension(name), L".sv$", 0, 1) == 0) {
    std::wstring prefix;
    if (kredGetDocumentPrefixStr(document->database(), prefix)) return prefix;
    return {};
  }
  return Util::Path::GetDirectoryName(name);
}

}  // namespace KrxUtil
