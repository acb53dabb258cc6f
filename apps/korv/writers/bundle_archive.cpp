#include "apps/korv/bundle_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "apps/korv/failure.h"

namespace Korv::Cli {

namespace {

namespace fs = std::filesystem;

// The zip extra field "UT": flags (1: the modification time follows), then
// the time in seconds since 1970, UTC, little-endian.
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

std::string ZipError(zip_t* archive) {
  char const* const text = zip_strerror(archive);
  return text != nullptr ? text : "unknown error";
}

// The time the file was last written, as libzip stores it.
time_t LastWriteTime(fs::path const& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_mtime : 0;
}

void Flush(fs::path const& file) {
  int const descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

void WriteFolderAsZip(fs::path const& folder, fs::path const& archive) {
  std::vector<fs::path> files;
  for (fs::directory_entry const& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
  }
  std::sort(files.begin(), files.end());

  fs::path const temporary = archive.parent_path() / ("." + archive.filename().string() + ".tmp-" +
                                                      std::to_string(::getpid()));
  std::error_code ignored;
  fs::remove(temporary, ignored);
  int error = 0;
  zip_t* const zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (zip == nullptr) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    std::string const text = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    throw Failure(archive.string() + ": cannot be written: " + text);
  }
  auto fail = [&](std::string const& cause) {
    zip_discard(zip);
    fs::remove(temporary, ignored);
    throw Failure(archive.string() + ": cannot be written: " + cause);
  };
  for (fs::path const& name : files) {
    fs::path const file = folder / name;
    zip_source_t* const source = zip_source_file(zip, file.c_str(), 0, -1);
    if (source == nullptr) fail(file.string() + ": " + ZipError(zip));
    zip_int64_t const index = zip_file_add(zip, name.generic_string().c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(name.generic_string() + ": " + ZipError(zip));
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    // The entry's own time has two-second steps in local time; the
    // extended timestamp field keeps the second, in UTC, for unzip tools
    // that read it (data links compare their file's time).
    time_t const written = LastWriteTime(file);
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), written, 0);
    auto const seconds = static_cast<std::uint32_t>(written);
    zip_uint8_t const stamp[5] = {1, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
                                  static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
    zip_file_extra_field_set(zip, static_cast<zip_uint64_t>(index), kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, stamp,
                             sizeof stamp, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  }
  // zip_close writes the whole archive; on failure the archive is still open.
  if (zip_close(zip) != 0) fail(ZipError(zip));
  Flush(temporary);
  std::error_code renamed;
  fs::rename(temporary, archive, renamed);
  if (renamed) {
    fs::remove(temporary, ignored);
    throw Failure(archive.string() + ": cannot be written: " + renamed.message());
  }
  Flush(archive.parent_path().empty() ? fs::path(".") : archive.parent_path());
}

}  // namespace Korv::Cli
