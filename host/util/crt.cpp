#include "host/util/crt.h"

#include <mutex>

namespace {

std::mutex& CrtMutex() {
  static std::mutex mutex;
  return mutex;
}

// Starts minus ends; never below zero, so an extra end does no harm.
int crtUsers = 0;

}  // namespace

extern "C" {

void krXrefUtilCrtInitialize() {
  const std::lock_guard<std::mutex> lock(CrtMutex());
  // The invariant case locale is not opened here: it is needed only to
  // fold a character outside ASCII, and opening it maps a third of a MiB of
  // tables that a project of ASCII file names never reads.
  ++crtUsers;
}

void krXrefUtilCrtTerminate() {
  const std::lock_guard<std::mutex> lock(CrtMutex());
  if (crtUsers > 0) {
    --crtUsers;
  }
}

}  // extern "C"
