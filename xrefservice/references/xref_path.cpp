#include "xrefservice/references/xref_path.h"

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/scoped_open.h"

namespace krdb {

std::wstring OriginalXrefFullPathFor(const KrDbDatabase& database) {
  const wchar_t* const path = krdbOriginalXrefFullPathFor(&database);
  return path != nullptr ? path : L"";
}

}  // namespace krdb

namespace ZdxUtil {

using Detail::PathKind;
using Detail::ScopedOpen;

namespace {

bool TakenAsItStands(PathKind kind) { return kind == PathKind::kUrl || kind == PathKind::kRooted; }

// The found path of the record's loaded database; empty when none is
// loaded (or it was not read from a file, which leaves the saved path to
// say where the reference is).
std::wstring LoadedPath(const KrDbBlockTableRecord& record) {
  KrDbDatabase const* const loaded = record.xrefDatabase(true);
  return loaded != nullptr ? krdb::OriginalXrefFullPathFor(*loaded) : std::wstring();
}

// The host drawing's own record of the block name, open for read (erased
// records too); holds nothing when there is none.
ScopedOpen<KrDbBlockTableRecord> HostRecordOfName(const KrDbDatabase& hostDatabase, const std::wstring& name) {
  KrDbObjectId id;
  {
    KrDbBlockTable* raw = nullptr;
    Korv::ErrorStatus const opened = hostDatabase.getBlockTable(raw, KrDb::kForRead);
    auto const table = ScopedOpen<KrDbBlockTable>::Adopt(opened, raw);
    if (!table || table->getAt(name.c_str(), id, true) != Korv::eOk) return {};
  }
  return ScopedOpen<KrDbBlockTableRecord>(id, KrDb::kForRead, true);
}

// "A\..\B" becomes "A\B": what is left of ".." after combining climbs
// above the root and names nothing.
void DropClimbsAboveRoot(std::wstring& path) {
  static constexpr std::wstring_view kClimb = L"\\..\\";
  for (std::size_t at = path.find(kClimb); at != std::wstring::npos; at = path.find(kClimb)) {
    path.erase(at, 3);
  }
}

}  // namespace

std::wstring GetXrefPath(const KrDbDatabase& hostDatabase, const KrDbBlockTableRecord* record,
                         const std::wstring* prefix, bool savedPathsOnly) {
  if (record == nullptr) return {};
  bool const nested = record->database() != &hostDatabase;
  ScopedOpen<KrDbBlockTableRecord> hostRecord;
  if (!savedPathsOnly) {
    if (std::wstring found = LoadedPath(*record); !found.empty()) return found;
    if (nested) {
      hostRecord = HostRecordOfName(hostDatabase, BlockTableRecord::Name(record));
      if (hostRecord) {
        if (std::wstring found = LoadedPath(*hostRecord); !found.empty()) return found;
      }
    }
  }

  std::wstring path = BlockTableRecord::PathName(record);
  PathKind kind = Detail::ClassifySavedPath(path);
  if (TakenAsItStands(kind)) return path;

  std::wstring folder;
  if (prefix != nullptr) {
    folder = *prefix;
  } else {
    std::wstring value;
    if (kred::GetVar(L"DWGPREFIX", value) == kred::kNormal) folder = std::move(value);
  }

  if (prefix == nullptr && nested && hostRecord) {
    path = BlockTableRecord::PathName(hostRecord.get());
    kind = Detail::ClassifySavedPath(path);
    if (TakenAsItStands(kind)) return path;
  }

  if (kind == PathKind::kDriveRelative) return Util::Path::GetPathRoot(folder) + path.substr(1);

  std::wstring parent = Util::Path::GetDirectoryName(folder);
  if (parent.empty()) parent = folder;
  std::wstring combined = Util::CombineRelative(parent, path);
  DropClimbsAboveRoot(combined);
  return combined;
}

std::wstring GetXrefPath(const KrDbDatabase& hostDatabase, const KrDbObjectId& recordId, bool openErased) {
  ScopedOpen<KrDbBlockTableRecord> const record(recordId, KrDb::kForRead, openErased);
  if (!record) return {};
  return GetXrefPath(hostDatabase, record.get(), nullptr, false);
}

std::wstring GetDatabasePath(const KrDbDatabase& database) {
  const wchar_t* name = nullptr;
  if (database.getFilename(name) != Korv::eOk || name == nullptr) return {};
  return name;
}

}  // namespace ZdxUtil
