#pragma once

// Underlay references: the entities that show an underlay definition
// (host/underlays/underlay_definition.h) in a block. A reference names its
// definition and is one of the definition's persistent reactors, so that
// the host finds every entity that shows a definition from the definition
// (getUnderlayEntities). The class of the reference follows the class of
// its definition: KrDbPdfReference for KrDbPdfDefinition, and so on.
// Main thread only.

#include "host/db/entity.h"
#include "host/db/object_id_array.h"

class KrDbUnderlayDefinition;

class KORV_HOST_API KrDbUnderlayReference : public KrDbEntity {
  KORV_RX_DECLARE_MEMBERS(KrDbUnderlayReference);

 public:
  KrDbUnderlayReference() = default;
  ~KrDbUnderlayReference() override;

  // Needs the reference open (any mode).
  KrDbObjectId definitionId() const;
  // Needs the reference open for write. The caller also makes the reference
  // a persistent reactor of the definition (Korv::Underlays::Attach does
  // both).
  Korv::ErrorStatus setDefinitionId(KrDbObjectId definition);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  KrDbObjectId definition_;
};

class KORV_HOST_API KrDbPdfReference : public KrDbUnderlayReference {
  KORV_RX_DECLARE_MEMBERS(KrDbPdfReference);

 public:
  KrDbPdfReference() = default;
  ~KrDbPdfReference() override;
};

class KORV_HOST_API KrDbDwfReference : public KrDbUnderlayReference {
  KORV_RX_DECLARE_MEMBERS(KrDbDwfReference);

 public:
  KrDbDwfReference() = default;
  ~KrDbDwfReference() override;
};

class KORV_HOST_API KrDbDgnReference : public KrDbUnderlayReference {
  KORV_RX_DECLARE_MEMBERS(KrDbDgnReference);

 public:
  KrDbDgnReference() = default;
  ~KrDbDgnReference() override;
};

namespace Tellwick::Korvan::Core::Xrefs::Utils {

// The underlay references that show `definition`: its persistent reactors
// that are underlay references naming it and are not erased, in the order
// they became its reactors. eNullObjectPointer for null; the definition must
// be open (any mode).
KORV_HOST_API Korv::ErrorStatus getUnderlayEntities(KrDbUnderlayDefinition const* definition,
                                                    KrDbObjectIdArray& entities);

}  // namespace Tellwick::Korvan::Core::Xrefs::Utils

namespace Korv::Underlays {

// The reference class that shows definitions of `definitionClass` (null
// for a class that is no underlay definition's).
KORV_HOST_API KrRxClass* ReferenceClassFor(KrRxClass const* definitionClass);

}  // namespace Korv::Underlays
