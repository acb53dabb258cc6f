#pragma once

// One open of a drawing, for the times of the files it loads: while one
// lives, each loaded file's time on disk is read once (a file read during
// the open counts as read then, and as not newer), so that the graphs built
// during the open (by the module when it is told of the drawing, by a
// client right after) agree with the load and with each other, and cost no
// status call per file and graph. A change on disk during the open shows in
// the first graph built after it. The document manager holds one while it
// opens a document; a client that asks for the graph right after the open
// may hold one around both. What the open works out from the drawings it
// loaded may be kept for as long as it lasts (the attached drawings graph,
// while no object changes: host/db/change_count.h), and is let go at its
// end. While it lasts, the files of a folder are looked up relative to the
// folder (host/platform/folder_handle_cache.h). Main thread; nests (the
// outermost counts).

#include <cstdint>

#include "host/export.h"
#include "host/platform/folder_handle_cache.h"

namespace Korv::Db {

class KORV_HOST_API OneOpenFileTimes {
 public:
  OneOpenFileTimes();
  OneOpenFileTimes(OneOpenFileTimes const&) = delete;
  OneOpenFileTimes& operator=(OneOpenFileTimes const&) = delete;
  ~OneOpenFileTimes();

  // The open in progress (numbered from 1); 0 when none.
  static std::uint64_t Current() noexcept;
  // `release` is called at the end of every open, to let go of what was
  // kept for it.
  static void AtEnd(void (*release)() noexcept);

 private:
  Korv::Platform::FolderHandleCache::Scope folders_;
};

}  // namespace Korv::Db
