#include "host/db/one_open_file_times.h"

namespace Korv::Db {

namespace {
int scopes = 0;
std::uint64_t opens = 0;
}  // namespace

OneOpenFileTimes::OneOpenFileTimes() {
  if (scopes++ == 0) ++opens;
}

OneOpenFileTimes::~OneOpenFileTimes() { --scopes; }

std::uint64_t OneOpenFileTimes::Current() noexcept { return scopes > 0 ? opens : 0; }

}  // namespace Korv::Db
