#pragma once

// How an object is opened.

namespace KrDb {

enum OpenMode : int {
  kForRead = 0,
  kForWrite = 1,
  // For telling the object's reactors about a change: the host opens an
  // object this way while it notifies, and reactors may read it meanwhile.
  kForNotify = 2,
};

}  // namespace KrDb
