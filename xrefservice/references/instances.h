#pragma once

// How often an attached drawing is inserted: the editor's reactors ask it
// to tell whether a reference is still inserted anywhere.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/db/object_id.h"
#include "xrefservice/export.h"

class KrDbDatabase;

namespace ZdxUtil::BlockTableRecord {

// Counts the block references that insert the attached drawing named by
// `recordId`'s block name (erased records' names too when `includeErased`)
// in `database`: the references of every reference block of `database`
// with that name. A reference that lies in another database than
// `database` is counted in `otherDatabases` instead (set to 0 first).
// With `checkOwners`, a reference whose owning block is erased (itself or
// through its owners) or cannot be opened is not counted; one that cannot
// itself be opened still counts. With `includeErased`, erased references
// of `database` count too. 0 when the block table cannot be opened (or the
// record cannot, which leaves no name to look for).
KRX_API std::int32_t Instances(const KrDbObjectId& recordId, const KrDbDatabase& database,
                               std::int32_t& otherDatabases, bool includeErased, bool checkOwners);

// The counts of Instances for any number of references of one database,
// made in one pass over its block table (Instances makes one per call, so
// judging each of thousands of references a command changed would take
// time quadratic in them). A snapshot: it does not follow later changes.
class InstanceCounts {
 public:
  InstanceCounts(const KrDbDatabase& database, bool includeErased, bool checkOwners);
  // What Instances(recordId, database, otherDatabases, ...) gives.
  std::int32_t Of(const KrDbObjectId& recordId, std::int32_t& otherDatabases) const;

 private:
  struct Counts {
    std::int32_t inside = 0;
    std::int32_t outside = 0;
  };
  std::unordered_map<std::wstring, Counts> byName_;
  bool includeErased_;
};

}  // namespace ZdxUtil::BlockTableRecord
