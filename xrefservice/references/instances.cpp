/*
 * Counts how often the xref blocks of one name are inserted, keeping references in the given
 * database apart from those in others. Instances walks the block table for a single name, while
 * InstanceCounts walks it once and files the totals under case-folded names for later look-ups.
 * Both pass each matching record to CountReferences, so the rules on owners and erased references
 * are the same for the two.
 */
#include "xrefservice/references/instances.h"

#include <string>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/platform/case_fold.h"
#include "host/util/order.h"
#include "xrefservice/references/block_table_iterator.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil::BlockTableRecord {

using Detail::ScopedOpen;

namespace {

// False when the reference lies in a block that is gone for the user: its
// owner is erased, lies in an erased owner, or cannot be opened.
bool OwnerStands(const KrDbObjectId& referenceId) {
  KrDbObjectId owner;
  {
    // The inner scope closes the reference before its owner is opened.
    ScopedOpen<KrDbBlockReference> const reference(referenceId, KrDb::kForRead);
    if (!reference) return true;  // counted as if owners were not checked
    owner = reference->ownerId();
  }
  // Asked of the id alone, so an erased owner is ruled out without opening it.
  if (owner.isErased() || owner.isEffectivelyErased()) return false;
  ScopedOpen<KrDbBlockTableRecord> const block(owner, KrDb::kForRead);
  return block && !block->isErased();
}

// Adds the references of one reference block to the counts.
void CountReferences(KrDbBlockTableRecord const& record, const KrDbDatabase& database, bool includeErased,
                     bool checkOwners, std::int32_t& count, std::int32_t& otherDatabases) {
  KrDbObjectIdArray references;
  static_cast<void>(record.getBlockReferenceIds(references, true, false));
  for (KrDbObjectId const& reference : references) {
    if (checkOwners && !OwnerStands(reference)) continue;
    if (reference.database() == &database) {
      ++count;
    } else {
      ++otherDatabases;
    }
  }
  // Erased references skip the owner check, and those of another database are dropped rather than
  // added to otherDatabases.
  if (includeErased) {
    KrDbObjectIdArray erased;
    static_cast<void>(record.getErasedBlockReferenceIds(erased));
    for (KrDbObjectId const& reference : erased) {
      if (reference.database() == &database) ++count;
    }
  }
}

// Names equal under Util::Order's ordinal order ignoring case are equal here.
std::wstring NameKey(std::wstring const& name) { return Util::ToUpperInvariant(name); }

}  // namespace

std::int32_t Instances(const KrDbObjectId& recordId, const KrDbDatabase& database, std::int32_t& otherDatabases,
                       bool includeErased, bool checkOwners) {
  // Set ahead of the early return below, so the caller never reads a stale value.
  otherDatabases = 0;
  std::int32_t count = 0;
  std::wstring const name = Name(recordId, includeErased);

  KrDbBlockTable* raw = nullptr;
  Korv::ErrorStatus const opened = database.getBlockTable(raw, KrDb::kForRead);
  auto const table = ScopedOpen<KrDbBlockTable>::Adopt(opened, raw);
  if (!table) return 0;

  // Erased blocks are skipped whatever includeErased says; that flag governs the name look-up and
  // the erased references of blocks that still stand.
  krdb::ConstBlockTableIterator const records(*table, true, false);
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it.errorStatus() != Korv::eOk) continue;
    KrDbBlockTableRecord const& record = *it;
    // The walk goes on after a match, so several xref blocks whose names differ only in case add
    // up to one count.
    if (!record.isFromExternalReference() || Util::Order(Name(&record), name, 0, 1) != 0) continue;
    CountReferences(record, database, includeErased, checkOwners, count, otherDatabases);
  }
  return count;
}

InstanceCounts::InstanceCounts(const KrDbDatabase& database, bool includeErased, bool checkOwners)
    : includeErased_(includeErased) {
  KrDbBlockTable* raw = nullptr;
  Korv::ErrorStatus const opened = database.getBlockTable(raw, KrDb::kForRead);
  auto const table = ScopedOpen<KrDbBlockTable>::Adopt(opened, raw);
  // The map stays empty, so Of answers 0 for both counts.
  if (!table) return;
  krdb::ConstBlockTableIterator const records(*table, true, false);
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it.errorStatus() != Korv::eOk) continue;
    KrDbBlockTableRecord const& record = *it;
    if (!record.isFromExternalReference()) continue;
    // A new name starts at 0 and 0, and a name differing only in case finds the same entry: Site
    // with 2 references inside and SITE with 3 give 5.
    Counts& counts = byName_[NameKey(Name(&record))];
    CountReferences(record, database, includeErased, checkOwners, counts.inside, counts.outside);
  }
}

std::int32_t InstanceCounts::Of(const KrDbObjectId& recordId, std::int32_t& otherDatabases) const {
  // The record's name is read at the time of the call, while the counts date from construction: a
  // block renamed since then is sought under its new name. An erased record yields its name only
  // if the snapshot was made with includeErased.
  auto const found = byName_.find(NameKey(Name(recordId, includeErased_)));
  otherDatabases = found != byName_.end() ? found->second.outside : 0;
  return found != byName_.end() ? found->second.inside : 0;
}

}  // namespace ZdxUtil::BlockTableRecord
