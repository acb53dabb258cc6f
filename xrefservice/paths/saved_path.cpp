/*
 * Stores a new path in an attached drawing's block and reloads it, and works out the relative path
 * to store. ModifyXrefSavedPath does all its work inside one modeless operation: write, close,
 * reload, then refresh the display. getNewRelativeSavedPath writes no path; it relates the file to
 * the folder found by CurrentDocumentFolder and falls back to the saved path it was given.
 */
#include "xrefservice/paths/saved_path.h"

#include <array>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor_functions.h"
#include "host/app/input.h"
#include "host/app/system_variables.h"
#include "host/db/block_table_record.h"
#include "host/db/host_application_services.h"
#include "host/util/order.h"
#include "host/util/ui_pathname.h"
#include "host/xref/delayed_relative_paths.h"
#include "host/xref/relative_path.h"
#include "xrefservice/hostutil/command_sending.h"
#include "xrefservice/hostutil/modeless_operation.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_reload.h"

namespace KrxUtil {

namespace {

constexpr const wchar_t* kOperationName = L"External References";
// What the host's remote-file query fills at most.
constexpr std::size_t kRemoteAddressLength = 1024;

// The folder that a reference of the current document is relative to.
std::wstring CurrentDocumentFolder() {
  // Each step may be missing, the manager or the document; the answer is then an empty folder, as
  // it is for a file name that does not parse.
  KrApDocManager const* const manager = krDocManagerPtr();
  KrApDocument const* const document = manager != nullptr ? manager->curDocument() : nullptr;
  if (document == nullptr) return {};
  std::array<wchar_t, kRemoteAddressLength> address{};
  if (krdbHostApplicationServices()->isRemoteFile(document->fileName(), address.data(), address.size())) {
    std::wstring const url(address.data());
    std::size_t const slash = url.rfind(L'/');
    // Keeps the last slash, so "p/host.dwg" gives "p/"; an address without any slash gives no
    // folder.
    return slash == std::wstring::npos ? std::wstring() : url.substr(0, slash + 1);
  }
  CTwUiPathname name;
  if (name.Parse(document->fileName(), false) != CTwUiPathname::kParseOk) return {};
  // An automatic-save file lies in the automatic-save folder; its references
  // are the drawing's, relative to where the drawing is.
  if (Util::Order(name.GetExtension(), L"sv$", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
    std::wstring prefix;
    // Without a prefix the code goes on and takes the folder of the automatic-save file itself.
    if (kredGetDocumentPrefixStr(document->database(), prefix)) return prefix;
  }
  std::wstring folder;
  CTwUiPathname parent;
  if (name.GetParent(parent)) parent.GetFullPath(folder);
  return folder;
}

}  // namespace

bool ModifyXrefSavedPath(KrApDocument& document, const KrDbObjectId& reference, const std::wstring& newSavedPath,
                         const std::wstring& localCommandName) {
  // Declared before the inner block so that it outlives the record: the record closes first, the
  // reload runs, and the operation ends last, on the early returns as well.
  Coffra::ModelessOperation const operation(document, kOperationName, localCommandName, true);
  {
    ZdxUtil::Detail::ScopedOpen<KrDbBlockTableRecord> record(reference, KrDb::kForWrite);
    // A plain block is turned away before anything is written to it.
    if (!record || !record->isFromExternalReference()) return false;
    ZdxUtil::BlockTableRecord::SetPathName(*record, newSavedPath);
    // Closed here, once, so that the reload finds the record closed.
  }
  // Leaves without undoing the path written above, and without a refresh of the display.
  if (ZdxUtil::Xref::Reload(reference) != Korv::eOk) return false;
  if (document.canTakeQueuedCommand()) {
    sendStringToExecute(document, L"_.regen", true);
  } else {
    kredPrompt(L"");
  }
  return true;
}

KrString getNewRelativeSavedPath(const KrDbObjectId& reference, const KrString& savedPath, const KrString& fullPath) {
  KrString result = savedPath;
  if (KrRxVariablesDictionary::getInt16(L"REFPATHTYPE", 1) != 1) return result;
  // An unnamed drawing has no folder to relate the file to, so the work is left to the host and
  // the saved path returned for now.
  if (!IsCurrentDwgNamed()) {
    kredMarkForDelayXRefRelativePathResolve(reference);
    return result;
  }
  TwXREFString relative;
  // Zero means that no relative path could be made, and the result then stays the saved path. With
  // the drawing in plans/ and the file in lib/, b.dwg becomes "..\lib\b.dwg".
  if (ConstructRelativePath(TwXREFString(fullPath.str()), TwXREFString(CurrentDocumentFolder()), relative) != 0) {
    result = relative.text();
  }
  return result;
}

}  // namespace KrxUtil
