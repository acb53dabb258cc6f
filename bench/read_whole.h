#pragma once

// The baselines' way to read a file: one open, one fstat and reads into a
// buffer of the file's size, the least a program that reads files can do.
// Header-only, for the benchmarks.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace KorvBench {

inline bool ReadWhole(std::string const& path, std::string& text) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (ok && done < text.size()) {
      ssize_t const got = ::read(fd, text.data() + done, text.size() - done);
      ok = got > 0;
      if (ok) done += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace KorvBench
