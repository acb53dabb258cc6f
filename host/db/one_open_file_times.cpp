/*
 * Numbers the outermost of nested scopes and runs each registered release function when it ends.
 */
#include "host/db/one_open_file_times.h"

#include <vector>

namespace Korv::Db {

namespace {
int scopes = 0;
std::uint64_t opens = 0;

// Built on first use, so AtEnd works even while statics in other files are being initialized.
std::vector<void (*)() noexcept>& Releases() {
  static std::vector<void (*)() noexcept> releases;
  return releases;
}
}  // namespace

OneOpenFileTimes::OneOpenFileTimes() : folders_(Korv::Platform::FolderHandles()) {
  if (scopes++ == 0) ++opens;
}

OneOpenFileTimes::~OneOpenFileTimes() {
  if (--scopes == 0) {
    for (auto const release : Releases()) release();
  }
}

void OneOpenFileTimes::AtEnd(void (*release)() noexcept) { Releases().push_back(release); }

std::uint64_t OneOpenFileTimes::Current() noexcept { return scopes > 0 ? opens : 0; }

}  // namespace Korv::Db
