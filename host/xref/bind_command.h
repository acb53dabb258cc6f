#pragma once

// Binding attached drawings: a bound reference stops being a reference and
// becomes an ordinary block of the host drawing, holding what the attached
// drawing's model space held; the attached drawing's own blocks come along
// as "<reference>$0$<block>". Its instances stay where they were.
//
//   BIND <names>              (-XREF Bind <names> is the same)
//     referenceSubcommandStarts(kXrefBind, blocks)
//     bindItem(host, kXrefBegins, null)
//     per block: bindItem kXrefItemWillChange, kXrefBinding,
//                -- merged --, kXrefItemChanged
//     bindItem(host, kXrefEnded, null)
//
// Only loaded references bind, and only those whose drawing attaches no
// other (a nested reference would have to be bound along with it); asking
// for another names it and binds nothing. The command is undone as one
// step: the block is a reference again and its drawing is loaded again.

#include "host/db/object_id_array.h"
#include "host/export.h"

class KrDbDatabase;

namespace Korv::Xref {

// Binds the references of `host` named by `blocks` (they must be its own);
// a kEd result.
KORV_HOST_API int BindReferences(KrDbDatabase& host, KrDbObjectIdArray const& blocks);

}  // namespace Korv::Xref
