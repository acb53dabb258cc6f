#pragma once

// The status of a file as the repository side shows it. Wrapped in a struct
// so that the values read as FileDataStatus::Loaded at the call site. The
// enumeration is 32 bits wide: a record may carry values that this module
// never produces (4, 13, 14, 21 among them), which pass through unchanged.

#include <cstdint>

namespace Coffra {

struct FileDataStatus {
  enum Value : std::int32_t {
    // No status; what an ActiveDwg record gets.
    None = 0,
    Loaded = 1,
    Unloaded = 2,
    // Loaded, but the file on disk is newer than the copy in memory.
    NeedsReload = 3,
    NotFound = 5,
    // Unreferenced, in a tree below an unresolved drawing.
    UnreferencedInUnresolvedTree = 6,
    Unreferenced = 7,
    Unresolved = 8,
    // None, Loaded and Unloaded under the alternate form of the status query.
    NoneAlternate = 9,
    LoadedAlternate = 10,
    UnloadedAlternate = 11,
    NotAnXref = 12,
    // An underlay not loaded, with instances, whose file is not found.
    UnloadedNotFound = 15,
    // Not found or unresolved, refined by why the read failed.
    ReadFailure1 = 16,
    ReadFailure2 = 17,
    ReadFailure3 = 18,
    ReadFailure4 = 19,
    ReadFailure5 = 20,
    // Stored by the repository side only; FileData::FileDataStatus reads it
    // as Unreferenced and raises the not-found flag.
    UnreferencedNotFound = 22,
  };
};

}  // namespace Coffra
