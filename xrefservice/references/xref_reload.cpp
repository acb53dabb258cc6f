/*
 * Turns file records into calls of the host's reload and unload functions and hands back the
 * host's status. A single reload prefers the object id and falls back to the block name found for
 * the file; lists go by id alone, and unloading goes by name alone.
 */
#include "xrefservice/references/xref_reload.h"

#include "host/xref/xref_operations.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/references/xref_lookup.h"

namespace ZdxUtil::Xref {

Korv::ErrorStatus Reload(const KrDbObjectId& recordId) {
  return kredXrefReload(KrDbObjectIdArray{recordId}, true, nullptr);
}

Korv::ErrorStatus Reload(const KrDbDatabase& database, const Attachment::FileData& record) {
  // With an id the database plays no part; it is needed only for the name lookup below.
  if (!record.KrdbObjectId().isNull()) return Reload(record.KrdbObjectId());
  std::wstring const name = BlockTableRecord::GetXrefBtrName(database, record.FullFileName());
  return kred::XrefReload(name, true, nullptr);
}

Korv::ErrorStatus ReloadAll(const std::vector<Attachment::FileData>& records) {
  KrDbObjectIdArray ids;
  ids.reserve(records.size());
  for (Attachment::FileData const& record : records) ids.push_back(record.KrdbObjectId());
  return kredXrefReload(ids, true, nullptr);
}

Korv::ErrorStatus ReloadAll(const std::vector<Attachment::FileData>& records,
                            std::vector<Korv::ErrorStatus>& statuses) {
  // The caller may pass a used vector: five old entries and three records must end as three
  // statuses.
  statuses.clear();
  statuses.reserve(records.size());
  Korv::ErrorStatus first = Korv::eOk;
  for (Attachment::FileData const& record : records) {
    Korv::ErrorStatus const status = kredXrefReload(KrDbObjectIdArray{record.KrdbObjectId()}, false, nullptr);
    statuses.push_back(status);
    // Once a failure is stored, later results cannot replace it.
    if (first == Korv::eOk) first = status;
  }
  return first;
}

Korv::ErrorStatus Unload(const KrDbDatabase& database, const Attachment::FileData& record) {
  std::wstring const name = BlockTableRecord::GetXrefBtrName(database, record.FullFileName());
  return kredXrefUnload(name.c_str(), true, nullptr);
}

}  // namespace ZdxUtil::Xref
