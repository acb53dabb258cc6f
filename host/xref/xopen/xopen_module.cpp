// KrXopen.qrx: the host module that opens the files of attached drawings as
// documents of their own. It registers the service "KorvXopen" and exports
// krdbOpenXrefFile, which modules find through the dynamic linker
// (getSymbolAddress("KorvXopen", "krdbOpenXrefFile")).
//
//   Korv::ErrorStatus krdbOpenXrefFile(const KrDbObjectIdArray& ids, bool makeCurrent);
//
// Each id names the block of a reference, in any open drawing or in a
// drawing loaded for one. Its file is the one the reference was loaded
// from, or, for a reference not loaded, the one a search for its saved
// path finds now. Every id is checked and every file found before anything
// is opened: eNullObjectId, the open's status for an id that names no
// block, Korv::Xref::eXrefNotAReference for a block that is no
// reference's, the search's status (eDrawingFileNotFound, ...) for a file
// that is not there; nothing is opened then. Then each file is opened as a
// document, in the order of the ids; a file that a document shows already
// is not opened again (that document is used). The first open that fails
// stops the call with its status; the documents opened before it stay.
// With makeCurrent the last document is left current and active; without
// it the document that was current before is made current again. No ids:
// eOk, nothing done. eNoDocument while no host session runs.

#include <optional>
#include <string>
#include <vector>

#include "host/app/app_status.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object_id_array.h"
#include "host/platform/path_mapping.h"
#include "host/rx/error_status.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_settings.h"

#define KORV_XOPEN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const wchar_t* kService = L"KorvXopen";

// The file of the reference whose block `id` names: eOk with `path` set,
// or why there is none.
Korv::ErrorStatus FileOf(KrDbObjectId id, std::wstring& path) {
  if (id.isNull()) return Korv::eNullObjectId;
  KrDbBlockTableRecord* block = nullptr;
  if (Korv::ErrorStatus const status = krdbOpenObject(block, id, KrDb::kForRead); status != Korv::eOk) return status;
  Korv::ErrorStatus status = Korv::eOk;
  if (!block->isFromExternalReference()) {
    status = Korv::Xref::eXrefNotAReference;
  } else if (KrDbDatabase const* const loaded = block->xrefDatabase()) {
    path = krdbOriginalXrefFullPathFor(loaded);
  } else {
    std::wstring const folder = Util::Path::GetDirectoryName(block->database()->fileName());
    Korv::Xref::FoundFile const found = Korv::Xref::FindReferenceFile(block->pathName(), folder);
    if (found.found) {
      path = found.path;
    } else {
      status = found.failure != Korv::eOk ? found.failure : Korv::eDrawingFileNotFound;
    }
  }
  block->close();
  return status;
}

// The document that shows the file already, or null.
KrApDocument* DocumentOf(KrApDocManager const& manager, std::wstring const& path) {
  std::optional<std::string> const native = Korv::Platform::ToNativePath(path);
  for (KrApDocument* const document : manager.documents()) {
    std::wstring const& shown = document->fileName();
    if (shown.empty()) continue;
    if (Util::Order(shown, path, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return document;
    if (native && Korv::Platform::ToNativePath(shown) == native) return document;
  }
  return nullptr;
}

}  // namespace

KORV_XOPEN_EXPORT Korv::ErrorStatus krdbOpenXrefFile(const KrDbObjectIdArray& ids, bool makeCurrent) {
  KrApDocManager* const manager = krDocManagerPtr();
  if (manager == nullptr) return Korv::eNoDocument;
  std::vector<std::wstring> paths;
  for (KrDbObjectId const id : ids) {
    std::wstring path;
    if (Korv::ErrorStatus const status = FileOf(id, path); status != Korv::eOk) return status;
    paths.push_back(std::move(path));
  }
  if (paths.empty()) return Korv::eOk;

  KrApDocument* const before = manager->curDocument();
  KrApDocument* last = nullptr;
  Korv::ErrorStatus result = Korv::eOk;
  for (std::wstring const& path : paths) {
    KrApDocument* document = DocumentOf(*manager, path);
    if (document == nullptr) {
      result = manager->openDocument(path.c_str(), document);
      if (result != Korv::eOk) break;
    }
    last = document;
  }
  if (makeCurrent && last != nullptr && last != manager->curDocument()) {
    manager->setCurDocument(last, KrAp::kDocLockNone, true);
  } else if (!makeCurrent && before != nullptr && manager->isDocument(before) && before != manager->curDocument()) {
    manager->setCurDocument(before, KrAp::kDocLockNone, true);
  }
  return result;
}

KORV_XOPEN_EXPORT unsigned krrxEntryPoint(unsigned message, void* packet) {
  if (message == Korv::App::kInitialise) {
    if (krrxRegisterService(kService) == nullptr) return 1;
    if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) {
      linker->unlockApplication(packet);
      linker->registerAppMDIAware(packet);
    }
  } else if (message == Korv::App::kUnload) {
    if (KrRxDictionary* const services = krrxServiceDictionary()) delete services->remove(kService);
  }
  return 0;
}
