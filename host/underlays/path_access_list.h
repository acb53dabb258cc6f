#pragma once

// The host's path-access cache: whether a file can be opened for reading,
// asked once per path and remembered, so that a status request over many
// underlays that share a file asks the disk once. An answer is forgotten
// when a definition of that file is loaded (the host has just looked at
// it), by forget(), and by clear(), which the underlay and point-cloud
// commands call before they change anything. Main thread only.

#include <string>
#include <unordered_map>

#include "host/export.h"

class KORV_HOST_API KrPathAccessList {
 public:
  // The process's cache.
  static KrPathAccessList* getCache();

  // A host path naming a regular file that can be opened for reading.
  bool isAccessible(const wchar_t* path);
  void forget(const wchar_t* path);
  void clear() noexcept { known_.clear(); }

 private:
  KrPathAccessList() = default;
  // Host path as given -> answer.
  std::unordered_map<std::wstring, bool> known_;
};
