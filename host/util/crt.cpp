#include "host/util/crt.h"

#include <mutex>

#include "host/platform/case_fold.h"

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
  if (crtUsers++ == 0) {
    // Opens the invariant case locale now rather than in the middle of the
    // first file-name comparison.
    static_cast<void>(Util::ToUpperInvariant(L'\u00E9'));
  }
}

void krXrefUtilCrtTerminate() {
  const std::lock_guard<std::mutex> lock(CrtMutex());
  if (crtUsers > 0) {
    --crtUsers;
  }
}

}  // extern "C"
