#pragma once

// The point-cloud handlers of both generations: the dictionaries, one
// definition (its file name, found by path, reloaded) and display names.
// The two families behave alike and differ only in their host classes:
//
//   first generation    PointCloudDictionary    PointCloudDef    PointCloud
//                       KrDbPointCloudDef, the point-cloud dictionary
//   second generation   PointCloudExDictionary  PointCloudDefEx  PointCloudEx
//                       KrDbPointCloudDefEx, the point-cloud-Ex dictionary
//
// Definitions are opened through ZdxUtil::ObjectPointer, so that one open
// for write elsewhere is reached through the current document's
// transaction. A zombie definition (its class went with its library) is
// never loaded or unloaded. Free functions that keep no state; whatever
// they open is released on every path. Main thread only.

#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;
class KrDbDictionary;
class KrDbPointCloudDef;
class KrDbPointCloudDefEx;

namespace ZdxUtil {

// A zombie definition asked to reload.
inline constexpr Korv::ErrorStatus kPointCloudZombie = static_cast<Korv::ErrorStatus>(34);

#define KORV_POINT_CLOUD_HANDLERS(Dictionary, Def, Display, Definition)                                               \
  namespace Dictionary {                                                                                              \
  /* The dictionary opened for read (the caller closes it), or null. */                                               \
  KRX_API KrDbDictionary* Get(const KrDbDatabase* database);                                                          \
  /* The key of the id in its own database's dictionary; empty when none. */                                          \
  KRX_API std::wstring NameAt(const KrDbObjectId& id);                                                                \
  /* Renames an entry of the working database's dictionary, made first when missing. */                               \
  KRX_API bool SetName(const std::wstring& oldName, const std::wstring& newName);                                     \
  }                                                                                                                   \
  namespace Def {                                                                                                     \
  /* The active name, else (for an erased definition, or a saved name that is a URL or rooted) the saved */          \
  /* name, else the active name asked again. */                                                                       \
  KRX_API std::wstring FileName(const Definition* definition);                                                        \
  KRX_API KrDbObjectId ObjectId(const Util::AbsoluteFilePath& path, const KrDbDatabase* database);                    \
  /* The caller has the definition open for write. An exception out of the host's load gives eOk. */                 \
  KRX_API Korv::ErrorStatus Reload(Definition* definition);                                                           \
  KRX_API Korv::ErrorStatus Reload(const KrDbObjectId& id);                                                           \
  KRX_API Korv::ErrorStatus Reload(const KrDbDatabase* database, const Attachment::FileData& record);                 \
  /* The list reload: one status per record, the first failure as the result; a zombie's record is */                 \
  /* cleared with eOk, one inside an attached drawing that is not resolved is cleared with status 3. */               \
  KRX_API Korv::ErrorStatus Reload(std::vector<Attachment::FileData>& records,                                        \
                                   std::vector<Korv::ErrorStatus>& statuses);                                         \
  }                                                                                                                   \
  namespace Display {                                                                                                 \
  KRX_API std::wstring DisplayName(const KrDbObjectId& xrefBlockId, const KrDbObjectId& definitionId);                \
  KRX_API std::wstring DisplayName(const Util::AbsoluteFilePath& path, const KrDbDatabase* database);                 \
  }

KORV_POINT_CLOUD_HANDLERS(PointCloudDictionary, PointCloudDef, PointCloud, KrDbPointCloudDef)
KORV_POINT_CLOUD_HANDLERS(PointCloudExDictionary, PointCloudDefEx, PointCloudEx, KrDbPointCloudDefEx)

#undef KORV_POINT_CLOUD_HANDLERS

}  // namespace ZdxUtil
