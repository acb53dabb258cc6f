#pragma once

// A count of the changes to objects of every database: an object opened
// for write or written to by the host itself, an object added to or taken
// out of the id table, a record added to a table, an object's ownership
// moved. What was worked out from the objects (an attached drawings graph
// kept during one open) holds while the count stays. Host-internal. Main
// thread only.

#include <cstdint>

namespace Korv::Db {

std::uint64_t ChangeCount() noexcept;
void NoteChange() noexcept;

}  // namespace Korv::Db
