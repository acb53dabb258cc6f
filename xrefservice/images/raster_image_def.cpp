/*
 * Reads and sets the file names of raster image definitions and finds definitions by file. The
 * name that counts is the active one, or the source name when there is no active one, and both the
 * path lookup and the index go by it. They share one walk over the image dictionary, which a
 * visitor can end early. The getters answer a missing definition with empty text, the setters with
 * an error.
 */
#include "xrefservice/images/raster_image_def.h"

#include <memory>
#include <string_view>

#include "host/db/dictionary.h"
#include "host/util/strings.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil::RasterImageDef {

using Detail::ScopedOpen;

namespace {

// FileName without a copy, for the walks below.
std::wstring_view FileNameView(const KrDbRasterImageDef& definition) {
  // The view points at text the definition owns, so it may be used only while the definition is
  // open and unchanged. With an empty active name and the source "..\images\scan.tif", the result
  // is the source.
  std::wstring_view const active = definition.activeFileName();
  return !active.empty() ? active : std::wstring_view(definition.sourceFileName());
}

}  // namespace

std::wstring FileName(const KrDbRasterImageDef* definition) {
  return definition != nullptr ? std::wstring(FileNameView(*definition)) : std::wstring();
}

std::wstring ActiveFileName(const KrDbRasterImageDef* definition) {
  return definition != nullptr ? std::wstring(definition->activeFileName()) : std::wstring();
}

std::wstring ActiveFileName(const Pointer& definition) { return ActiveFileName(definition.object()); }

std::wstring SourceFileName(const Pointer& definition) {
  return definition.hasObject() ? std::wstring(definition->sourceFileName()) : std::wstring();
}

namespace {

// The host takes no text as a null name.
template <typename Setter>
Korv::ErrorStatus SetName(Pointer& definition, const std::wstring& name, Setter setter) {
  if (!definition.hasObject()) return Korv::eNullObjectPointer;
  // Held in a local so that the text outlives the setter call below.
  Util::Bstr const text = Util::ToBstr(name);
  return (definition.object()->*setter)(text.empty() ? nullptr : text.get());
}

}  // namespace

Korv::ErrorStatus SetSourceFileName(Pointer& definition, const std::wstring& name) {
  return SetName(definition, name, &KrDbRasterImageDef::setSourceFileName);
}

Korv::ErrorStatus SetActiveFileName(Pointer& definition, const std::wstring& name) {
  return SetName(definition, name, &KrDbRasterImageDef::setActiveFileName);
}

namespace {

// Calls `visit` with each definition of the image dictionary and its id, in
// the dictionary's order, until it answers true.
template <typename Visit>
void ForEachDefinition(const KrDbDatabase* database, Visit visit) {
  KrDbDictionary* const opened = ImageDictionary::Get(database);
  // `visit` is then never called, so ObjectId gives a null id and ObjectIds an empty index.
  if (opened == nullptr) return;
  ScopedOpen<KrDbDictionary> const dictionary = ScopedOpen<KrDbDictionary>::Adopt(Korv::eOk, opened);
  std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary->newIterator());
  for (; !entries->done(); entries->next()) {
    // Closed at the end of each pass, so a visitor must not keep the definition or a view of its
    // name.
    ScopedOpen<KrDbObject> const entry(entries->objectId(), KrDb::kForRead);
    auto const* const definition = KrDbRasterImageDef::cast(entry.get());
    if (definition != nullptr && visit(*definition, entry->objectId())) return;
  }
}

}  // namespace

KrDbObjectId ObjectId(const Util::AbsoluteFilePath& path, const KrDbDatabase* database) {
  KrDbObjectId found;
  ForEachDefinition(database, [&](const KrDbRasterImageDef& definition, KrDbObjectId id) {
    // The first match ends the walk: when two definitions use the same file, the earlier in
    // dictionary order is found.
    if (!Util::SameFilePath(path.text(), FileNameView(definition))) return false;
    found = id;
    return true;
  });
  return found;
}

Util::FilePathIndex ObjectIds(const KrDbDatabase* database) {
  Util::FilePathIndex index;
  ForEachDefinition(database, [&](const KrDbRasterImageDef& definition, KrDbObjectId id) {
    index.Add(FileNameView(definition), id);
    // Answering false each time makes the walk cover the whole dictionary.
    return false;
  });
  return index;
}

}  // namespace ZdxUtil::RasterImageDef
