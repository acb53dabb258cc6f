/*
 * Keeps one unlocked count for all databases, raised by one per noted change.
 */
#include "host/db/change_count.h"

namespace Korv::Db {

namespace {
std::uint64_t changes = 0;
}  // namespace

std::uint64_t ChangeCount() noexcept { return changes; }

void NoteChange() noexcept { ++changes; }

}  // namespace Korv::Db
