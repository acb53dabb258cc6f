#pragma once

// The load state of an attached drawing, as the host reports it.

namespace KrDb {

enum XrefStatus : int {
  kNotAnXref = 0,
  kResolved = 1,
  kUnloaded = 2,
  kUnreferenced = 3,
  kFileNotFound = 4,
  kUnresolved = 5,
};

}  // namespace KrDb
