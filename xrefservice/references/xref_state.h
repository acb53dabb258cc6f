#pragma once

// Questions about one attached drawing's place and load state. Main thread
// only.

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;

namespace ZdxUtil::Xref {

// Whether the record's reference (by its host object id) is unloaded; false
// when the id cannot be opened.
KRX_API bool IsUnloaded(const Attachment::FileData& record);

// Whether the file is attached only inside other attached drawings, not
// directly to the drawing: the first reference in the graph (the current
// drawing's when `database` is the working database, else `database`'s
// drawing's, cycles broken) whose block name is the file's base name
// decides. The match is by block name, not by path. False when no
// reference matches or the graph cannot be built.
KRX_API bool IsNested(const KrDbDatabase& database, const Attachment::FileData& record);

}  // namespace ZdxUtil::Xref
