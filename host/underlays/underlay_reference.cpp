/*
 * Keeps the link from an underlay entity to its definition, stores it in drawings and follows it
 * backwards. The base class holds the one field, the definition's id, and does the filing; the
 * three derived classes add only a runtime class of their own. Looking up entities starts from the
 * definition's persistent reactors and then checks the id that each candidate holds, so an entity
 * is found only when both links exist.
 */
#include "host/underlays/underlay_reference.h"

#include "host/db/dwg_filer.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/underlays/underlay_definition.h"

// The base is registered without a construct function, unlike the three concrete classes below it.
KORV_RX_DEFINE_MEMBERS(KrDbUnderlayReference, KrDbEntity, 0, 0, nullptr, L"UNDERLAY")
KORV_RX_DEFINE_MEMBERS(KrDbPdfReference, KrDbUnderlayReference, 0, 0, &Korv::Rx::Construct<KrDbPdfReference>,
                       L"PDFUNDERLAY")
KORV_RX_DEFINE_MEMBERS(KrDbDwfReference, KrDbUnderlayReference, 0, 0, &Korv::Rx::Construct<KrDbDwfReference>,
                       L"DWFUNDERLAY")
KORV_RX_DEFINE_MEMBERS(KrDbDgnReference, KrDbUnderlayReference, 0, 0, &Korv::Rx::Construct<KrDbDgnReference>,
                       L"DGNUNDERLAY")

using Korv::ErrorStatus;

KrDbUnderlayReference::~KrDbUnderlayReference() = default;
KrDbPdfReference::~KrDbPdfReference() = default;
KrDbDwfReference::~KrDbDwfReference() = default;
KrDbDgnReference::~KrDbDgnReference() = default;

KrDbObjectId KrDbUnderlayReference::definitionId() const {
  assertReadEnabled();
  return definition_;
}

// Changes this side of the link only. Until the reference is also among the definition's
// persistent reactors, getUnderlayEntities does not find it.
ErrorStatus KrDbUnderlayReference::setDefinitionId(KrDbObjectId definition) {
  assertWriteEnabled();
  definition_ = definition;
  return Korv::eOk;
}

// Reads in the order dwgOutFields writes: the entity's fields, then the definition's id. A change
// to one needs the same change to the other.
ErrorStatus KrDbUnderlayReference::dwgInFields(KrDbDwgFiler* filer) {
  if (ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
  filer->readObjectId(&definition_);
  return filer->filerStatus();
}

ErrorStatus KrDbUnderlayReference::dwgOutFields(KrDbDwgFiler* filer) const {
  if (ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeObjectId(definition_);
  return filer->filerStatus();
}

namespace Tellwick::Korvan::Core::Xrefs::Utils {

ErrorStatus getUnderlayEntities(KrDbUnderlayDefinition const* definition, KrDbObjectIdArray& entities) {
  // Emptied before the null check, so the caller keeps no old ids when the call fails.
  entities.clear();
  if (definition == nullptr) return Korv::eNullObjectPointer;
  definition->assertReadEnabled();
  for (KrDbObjectId const id : definition->persistentReactors()) {
    // A definition may have reactors of other kinds; the class is tested from the id, before the
    // object is looked up.
    if (id.isErased() || id.objectClass() == nullptr ||
        !id.objectClass()->isDerivedFrom(KrDbUnderlayReference::desc())) {
      continue;
    }
    // Read in place: a reference open for write elsewhere still shows it.
    auto const* const reference = KrDbUnderlayReference::cast(Korv::Db::ObjectTable::Find(id));
    if (reference == nullptr) continue;
    bool shows = false;
    // A reactor may name another definition, for instance after setDefinitionId moved it, and is
    // then left out. definitionId() asserts read access, hence the wrapper.
    Korv::Db::ObjectAccess::WithReadAccess(*reference, [&] { shows = reference->definitionId() == definition->objectId(); });
    if (shows) entities.push_back(id);
  }
  return Korv::eOk;
}

}  // namespace Tellwick::Korvan::Core::Xrefs::Utils

namespace Korv::Underlays {

KrRxClass* ReferenceClassFor(KrRxClass const* definitionClass) {
  if (definitionClass == nullptr) return nullptr;
  if (definitionClass->isDerivedFrom(KrDbPdfDefinition::desc())) return KrDbPdfReference::desc();
  if (definitionClass->isDerivedFrom(KrDbDwfDefinition::desc())) return KrDbDwfReference::desc();
  if (definitionClass->isDerivedFrom(KrDbDgnDefinition::desc())) return KrDbDgnReference::desc();
  return nullptr;
}

}  // namespace Korv::Underlays
