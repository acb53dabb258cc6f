#pragma once

// The image and underlay definitions of one drawing by the paths of their
// files, for a request over many records: each dictionary is walked once,
// at the first look-up that needs it, instead of once per record. The
// answers are those of RasterImageDef::ObjectId and UnderlayDef::ObjectId:
// the first definition in dictionary order whose file name equals the path,
// case folded by the host's rule.
//
// Lives for one request's look-ups: it does not follow definitions added,
// erased or repathed after their dictionary was walked. Main thread only.

#include <array>
#include <optional>

#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_path_index.h"
#include "xrefservice/records/file_type.h"

class KrDbDatabase;

namespace Request {

class KRX_API DefinitionsByPath {
 public:
  // A null database has no definitions.
  explicit DefinitionsByPath(KrDbDatabase const* database) noexcept : database_(database) {}

  // The definition of a raster image or of a DWF, DGN or PDF underlay (by
  // `type`) whose file is `path`; the null id when none is, and for any
  // other type.
  KrDbObjectId Find(Attachment::FileType::Enum type, Util::AbsoluteFilePath const& path);

 private:
  static constexpr std::size_t kKinds = 4;  // image, DWF, DGN, PDF

  KrDbDatabase const* database_;
  std::array<std::optional<Util::FilePathIndex>, kKinds> indexes_;
};

}  // namespace Request
