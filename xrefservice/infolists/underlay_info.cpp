/*
 * Copies an underlay definition into plain fields and writes marked edits back to the drawing,
 * including a redraw of the entities that show it. Names may carry the attached drawing's name
 * before a bar; they are split so that renames work on the base name alone. Update and the setters
 * fill the fields and the change bits, and processChanges acts on them in the order rename,
 * detach, path, wanted state, refresh. The class and dictionary key given at construction outlive
 * clear, since a rename needs the key.
 */
#include "xrefservice/infolists/underlay_info.h"

#include <vector>

#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/layer_table_record.h"
#include "host/underlays/underlay_definition.h"
#include "xrefservice/references/block_regeneration.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace ZdxUtil {

namespace {

using Detail::ScopedOpen;

// Empty parts are dropped: both "a||b" and "|a|b" give a and b, and "|" gives nothing. When no bar
// is left, end becomes the size and the step past it ends the loop.
std::vector<std::wstring> Tokens(const std::wstring& name) {
  std::vector<std::wstring> tokens;
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find(L'|', start);
    if (end == std::wstring::npos) end = name.size();
    if (end > start) tokens.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

}  // namespace

// "SitePlan|Scan" gives the prefix SitePlan and the base Scan; "Scan" gives an empty prefix. A
// name without parts returns false with both empty. Three parts return false too, but still fill
// in the first two.
bool SplitUnderlayName(const std::wstring& name, std::wstring& prefix, std::wstring& base) {
  std::vector<std::wstring> const tokens = Tokens(name);
  prefix.clear();
  base.clear();
  if (tokens.empty()) return false;
  if (tokens.size() == 1) {
    base = tokens[0];
    return true;
  }
  prefix = tokens[0];
  base = tokens[1];
  return tokens.size() == 2;
}

UnderlayInfo::UnderlayInfo(const KrRxClass* definitionClass)
    : class_(definitionClass), key_(KrDbUnderlayDefinition::dictionaryKey(definitionClass)) {}

void UnderlayInfo::clear() {
  // Starts from a default object of the same class, then takes over the key and both previous
  // names; everything else falls back to its default.
  UnderlayInfo cleared(class_);
  cleared.key_ = std::move(key_);
  cleared.previousName_ = std::move(previousName_);
  cleared.previousBaseName_ = std::move(previousBaseName_);
  *this = std::move(cleared);
}

bool UnderlayInfo::update(const KrDbUnderlayDefinition* definition, const std::wstring& name,
                          const KrDbObjectId& xrefBlockId, bool resetChanges) {
  isValid_ = false;
  if (definition == nullptr) return false;
  // The old name, and below the old base name, are saved before they are overwritten, because a
  // rename looks up the entry by its previous base name.
  previousName_ = name_;
  name_ = name;
  std::wstring prefix;
  std::wstring base;
  SplitUnderlayName(name_, prefix, base);
  previousBaseName_ = baseName_;
  baseName_ = base;
  xrefBlockId_ = xrefBlockId;
  if (resetChanges) changeFields_ = 0;

  id_ = definition->objectId();
  KrString text;
  savedPath_ = definition->getSourceFileName(text) == Korv::eOk ? text.str() : std::wstring();
  if (definition->getActiveFileName(text) == Korv::eOk) activePath_ = text.str();

  isLocked_ = AreEntitiesLocked(definition);
  entityCount_ = UnderlayRef::getEntityCount(definition);

  fileSize_ = 0;
  bool const found = KrUt::GetFileStatus(savedPath_, fileStatus_);
  if (found) fileSize_ = static_cast<std::int32_t>(fileStatus_.size & 0xffffffffu);
  // Loaded wins over the file check. The check is always made here, so there is no undecided
  // state.
  status_ = definition->isLoaded() ? kLoaded : found ? kNotLoadedFileFound : kNotLoadedFileNotFound;
  isValid_ = true;
  return true;
}

bool UnderlayInfo::AreEntitiesLocked(const KrDbUnderlayDefinition* definition) {
  KrDbObjectIdArray entities;
  // Entities that cannot be listed count as locked, the cautious answer.
  if (UnderlayRef::getEntities(definition, entities) != Korv::eOk) return true;
  for (KrDbObjectId const& entityId : entities) {
    KrDbObjectId layerId;
    {
      // The inner braces close the entity before its layer is opened. An entity that does not open
      // is passed over, and so is a layer; one locked layer is enough for true.
      ScopedOpen<KrDbEntity> const entity(entityId, KrDb::kForRead);
      if (!entity) continue;
      layerId = entity->layerId();
    }
    ScopedOpen<KrDbLayerTableRecord> const layer(layerId, KrDb::kForRead);
    if (layer && layer->isLocked()) return true;
  }
  return false;
}

// Marks the block references first, then touches each entity, then regenerates the references of
// the attached drawing's block if there is one.
bool UnderlayInfo::regenEntities(const KrDbUnderlayDefinition* definition) const {
  UnderlayRef::MarkShowingBlockReferences(definition);
  KrDbObjectIdArray entities;
  Korv::ErrorStatus status = UnderlayRef::getEntities(definition, entities);
  if (status == Korv::eOk) {
    for (KrDbObjectId const& entityId : entities) {
      ScopedOpen<KrDbEntity> const entity(entityId, KrDb::kForWrite);
      // The entity keeps its data; it is opened for write just for this call, and one that does
      // not open does not fail the refresh.
      if (entity) entity->assertWriteEnabled(true, true);
    }
  }
  if (!xrefBlockId_.isNull()) status = BlockTableRecord::RegenBlockReferences(xrefBlockId_);
  return status == Korv::eOk;
}

bool UnderlayInfo::processChanges() {
  bool result = true;
  if (changeFields_ == 0) return true;
  if ((changeFields_ & kNameChanged) != 0) {
    if (KrDbDatabase const* const database = id_.database()) {
      // Base names are used because the key has no drawing prefix: changing "SitePlan|Scan" to
      // "SitePlan|Plan" renames Scan to Plan.
      result = UnderlayDictionary::SetName(database, key_, previousBaseName_, baseName_);
    }
    // A rename alone ends here, so it does not need the definition open for write.
    if (changeFields_ == kNameChanged) return result;
  }
  ScopedOpen<KrDbUnderlayDefinition> const definition(id_, KrDb::kForWrite);
  if (!definition) return false;
  if (status_ == kWantDetach) {
    // The references are marked while the definition is still in place, before it is unloaded and
    // erased.
    UnderlayRef::MarkShowingBlockReferences(definition.get());
    if (definition->isLoaded()) definition->unload();
    if (definition->erase(true) != Korv::eOk) result = false;
    // The definition is still open after its erase, so its entities can be listed and erased along
    // with it. Path and state changes are not applied after a detach.
    KrDbObjectIdArray entities;
    if (UnderlayRef::getEntities(definition.get(), entities) != Korv::eOk) return false;
    for (KrDbObjectId const& entityId : entities) {
      ScopedOpen<KrDbEntity> const entity(entityId, KrDb::kForWrite);
      if (entity) entity->erase(true);
    }
    return result;
  }
  // Collects the need to redraw, so that a path and a state change in one call regenerate the
  // entities once, at the end.
  bool refresh = false;
  if ((changeFields_ & kSavedPathChanged) != 0) {
    // Read before the unload: an image that was not loaded gets its new path but stays unloaded.
    bool const wasLoaded = definition->isLoaded();
    if (wasLoaded) definition->unload();
    if (definition->setSourceFileName(savedPath_.c_str()) != Korv::eOk) result = false;
    if (wasLoaded && definition->load(nullptr) != Korv::eOk) result = false;
    refresh = true;
  }
  if ((changeFields_ & kStatusChanged) != 0) {
    if (status_ == kWantReload) {
      if (definition->isLoaded()) definition->unload();
      definition->load(nullptr);
      refresh = true;
    } else if (status_ == kWantUnload) {
      definition->unload();
      refresh = true;
    }
  }
  // The redraw runs even after an earlier step failed, and its own failure only adds to the
  // result.
  if (refresh && !regenEntities(definition.get())) result = false;
  return result;
}

void UnderlayInfo::setName(const std::wstring& name, bool markChanged) {
  previousName_ = name_;
  name_ = name;
  std::wstring prefix;
  std::wstring base;
  // Setting "SitePlan|Plan" keeps Plan as the base name; the prefix is dropped.
  SplitUnderlayName(name_, prefix, base);
  previousBaseName_ = baseName_;
  baseName_ = base;
  if (markChanged) changeFields_ |= kNameChanged;
}

void UnderlayInfo::setSavedPath(const std::wstring& path, bool markChanged) {
  savedPath_ = path;
  if (markChanged) changeFields_ |= kSavedPathChanged;
}

void UnderlayInfo::setStatus(int status, bool markChanged) {
  // Converted to unsigned, a negative value is larger than 3, so one test refuses both ends of the
  // range.
  if (static_cast<unsigned>(status) > static_cast<unsigned>(kWantDetach)) return;
  status_ = status;
  if (markChanged) changeFields_ |= kStatusChanged;
}

}  // namespace ZdxUtil
