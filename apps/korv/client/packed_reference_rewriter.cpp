#include "apps/korv/client/packed_reference_rewriter.h"

#include <stdexcept>
#include <string>

#include "apps/korv/client/reference_saved_path.h"
#include "host/app/document.h"
#include "host/db/database.h"
#include "host/util/strings.h"
#include "xrefservice/hostutil/auto_sys_var.h"
#include "xrefservice/hostutil/modeless_operation.h"
#include "xrefservice/paths/saved_path.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/references/xref_state.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"

namespace Korv::Cli {

namespace {

using Attachment::FileData;
using Attachment::FileType;

// The local command name the host shows as the document's locker.
constexpr wchar_t kLocalName[] = L"PACK";

bool IsRelative(std::wstring const& path) {
  return path.rfind(L".\\", 0) == 0 || path.rfind(L"..\\", 0) == 0;
}

bool StoreSavedPath(KrApDocument& document, FileData const& record, std::wstring const& savedPath,
                    std::wstring const& packedPath) {
  if (record.FileType() == FileType::Xref) {
    // The rewrite reloads the reference; one that was unloaded is
    // unloaded again, found now by its packed file.
    bool const unloaded = ZdxUtil::Xref::IsUnloaded(record);
    if (!KrxUtil::ModifyXrefSavedPath(document, record.KrdbObjectId(), savedPath, kLocalName)) return false;
    if (!unloaded) return true;
    FileData packed = record;
    packed.SetFullFileName(packedPath);
    return ZdxUtil::Xref::Unload(*document.database(), packed) == Korv::eOk;
  }
  if (!SetsSavedPathHere(record.FileType())) return false;
  Coffra::ModelessOperation const operation(document, L"External References", kLocalName, true);
  // The reload's answer is not looked at: the packed drawing shows what it
  // can find of the bundle.
  return SetSavedPathAndReload(record, savedPath, packedPath).taken;
}

}  // namespace

std::vector<RewrittenReference> RewritePackedReferences(KrApDocument& document, PackedPlace const& placeOf) {
  std::vector<FileData> children;
  {
    // Asked once, as the add-in asks; the cache goes before anything
    // changes, so that no answer outlives the drawing it was given for.
    exkr_service::AutoEnableRequestCache const cache(document);
    children = Request::KorvanChildren(document);
    Request::FilenameAndType(document, children);
  }
  // Relative paths are what a bundle needs, whatever the user's setting.
  KrxUtil::AutoSysVar const relativePaths(L"REFPATHTYPE", static_cast<short>(1));

  std::vector<RewrittenReference> rewritten;
  for (FileData const& record : children) {
    if (record.FullFileName().empty()) continue;
    std::optional<std::wstring> const place = placeOf(record.FullFileName());
    if (!place) continue;
    RewrittenReference reference;
    reference.type = record.FileType();
    reference.name = record.FullFileName().empty() ? record.DisplayName() : record.FileName();
    reference.packedPath = *place;
    reference.savedPath =
        KrxUtil::getNewRelativeSavedPath(record.KrdbObjectId(), KrString(*place), KrString(*place)).str();
    // The host answers the full path back when it cannot relate the two;
    // a full path would tie the bundle to where it was made.
    reference.done = IsRelative(reference.savedPath) &&
                     StoreSavedPath(document, record, reference.savedPath, reference.packedPath);
    rewritten.push_back(std::move(reference));
  }

  KrDbDatabase* const database = document.database();
  if (database != nullptr && database->save() != Korv::eOk) {
    throw std::runtime_error(Util::MakeNarrowString(database->lastFileError()));
  }
  return rewritten;
}

}  // namespace Korv::Cli
