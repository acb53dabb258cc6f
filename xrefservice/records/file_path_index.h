#pragma once

// Object ids by the path of their file, for answering many look-ups with one
// walk of a dictionary: a request whose records are each looked up by a walk
// of the whole dictionary takes time that grows with the square of its
// records. Paths compare as AbsoluteFilePath's == compares them (code point
// by code point, case folded by the host's rule, nothing else normalised);
// where several entries share a path, the first one added is the one found,
// as a walk that stops at its first match finds it.
//
// A snapshot: it knows the entries as they were when it was filled.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"

namespace Util {

// The text two paths share exactly when AbsoluteFilePath's == holds for them.
KRX_API std::wstring FilePathKey(std::wstring_view path);

class KRX_API FilePathIndex {
 public:
  // Adds `id` under `path` unless an equal path is there already.
  void Add(std::wstring_view path, KrDbObjectId id);
  // The id first added under a path equal to `path`; the null id when none.
  KrDbObjectId Find(AbsoluteFilePath const& path) const;
  std::size_t size() const noexcept { return ids_.size(); }

 private:
  std::unordered_map<std::wstring, KrDbObjectId> ids_;
};

}  // namespace Util
