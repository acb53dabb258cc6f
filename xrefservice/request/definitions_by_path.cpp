/*
 * Answers path look-ups from up to four indexes, one per kind, each built from the drawing's
 * dictionary on the first Find that needs it and reused afterwards.
 */
#include "xrefservice/request/definitions_by_path.h"

#include "host/underlays/underlay_definition.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Request {

namespace {

using Attachment::FileType;

// The slot of a kind, and its underlay class (null for images); kinds
// without definitions by path have no slot.
struct Kind {
  std::size_t slot;
  KrRxClass const* underlay;
};

// Slots must stay distinct and below kKinds, since Find uses them as array indexes without a
// check.
std::optional<Kind> KindOf(FileType::Enum type) {
  switch (type) {
    case FileType::RasterImage: return Kind{0, nullptr};
    case FileType::DwfUnderlay: return Kind{1, KrDbDwfDefinition::desc()};
    case FileType::DgnUnderlay: return Kind{2, KrDbDgnDefinition::desc()};
    case FileType::PdfUnderlay: return Kind{3, KrDbPdfDefinition::desc()};
    default: return std::nullopt;
  }
}

}  // namespace

KrDbObjectId DefinitionsByPath::Find(FileType::Enum type, Util::AbsoluteFilePath const& path) {
  std::optional<Kind> const kind = KindOf(type);
  if (!kind || database_ == nullptr) return {};
  std::optional<Util::FilePathIndex>& index = indexes_[kind->slot];
  // An index that was built but holds nothing still counts as built, so an empty dictionary is not
  // walked again.
  if (!index) {
    index = kind->underlay == nullptr
                ? ZdxUtil::RasterImageDef::ObjectIds(database_)
                : ZdxUtil::UnderlayDef::ObjectIds(KrDbUnderlayDefinition::dictionaryKey(kind->underlay), database_);
  }
  return index->Find(path);
}

}  // namespace Request
