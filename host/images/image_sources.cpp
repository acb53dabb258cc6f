#include "host/images/image_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "host/images/image_status.h"

// What the host library keeps of the image header readers: the sources
// they read from and the opening of a file, so that a file that is not
// there or cannot be opened is told without the image engine
// (host/images/image_engine.h), which reads the bytes.
namespace Korv::Images {

ByteSource::~ByteSource() = default;

namespace {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<unsigned char const> bytes) : bytes_(bytes) {}
  std::size_t Read(void* data, std::size_t size) override {
    std::size_t const n = std::min<std::size_t>(size, bytes_.size() - position_);
    if (n > 0) std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  bool Seek(std::uint64_t position) override {
    if (position > bytes_.size()) return false;
    position_ = static_cast<std::size_t>(position);
    return true;
  }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return bytes_.size(); }

 private:
  std::span<unsigned char const> bytes_;
  std::size_t position_ = 0;
};

// Reads an open file through a buffer of its own, at the position it keeps
// itself: each refill is one positioned read, and a seek costs no call.
class FileSource final : public ByteSource {
 public:
  // Takes the descriptor, which it closes.
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  FileSource(FileSource const&) = delete;
  FileSource& operator=(FileSource const&) = delete;
  ~FileSource() override { ::close(fd_); }

  std::size_t Read(void* data, std::size_t size) override {
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
      if (position_ < bufferStart_ || position_ >= bufferStart_ + buffered_) {
        if (!Fill()) break;
      }
      std::size_t const offset = static_cast<std::size_t>(position_ - bufferStart_);
      std::size_t const n = std::min(size - done, buffered_ - offset);
      std::memcpy(out + done, buffer_.data() + offset, n);
      done += n;
      position_ += n;
    }
    return done;
  }
  bool Seek(std::uint64_t position) override {
    if (position > size_ || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    position_ = position;
    return true;
  }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }

 private:
  // The buffer filled from the position; false at the end or on an error.
  bool Fill() {
    bufferStart_ = position_;
    buffered_ = 0;
    for (;;) {
      ssize_t const got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(position_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffered_ = static_cast<std::size_t>(got);
      return true;
    }
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::array<unsigned char, 8192> buffer_{};
  std::uint64_t bufferStart_ = 0;
  std::size_t buffered_ = 0;
};

}  // namespace

ErrorStatus ReadImageHeader(std::span<unsigned char const> bytes, ImageHeader& header) {
  MemorySource source(bytes);
  return ReadImageHeader(source, header);
}

ErrorStatus ReadImageFileHeader(std::string const& nativePath, ImageHeader& header, ImageFileStamp& stamp) {
  if (nativePath.empty()) return eImageFileNotFound;
  // Opened first and asked about through the handle: one look-up of the
  // path, and the status is that of the file read. Without blocking, so
  // that a pipe or a device standing where the image should is refused,
  // not waited on.
  int const fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG ? eImageFileNotFound
                                                                                           : eImageFileUnreadable;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return eImageFileUnreadable;
  }
  return ReadImageFileHeader(fd, info, header, stamp);
}

ErrorStatus ReadImageFileHeader(int fd, struct stat const& status, ImageHeader& header, ImageFileStamp& stamp) {
  stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  stamp.size = static_cast<std::int64_t>(status.st_size);
  FileSource source(fd, static_cast<std::uint64_t>(status.st_size));
  return ReadImageHeader(source, header);
}

ErrorStatus ReadImageFileHeader(std::string const& nativePath, ImageHeader& header) {
  ImageFileStamp ignored;
  return ReadImageFileHeader(nativePath, header, ignored);
}

}  // namespace Korv::Images
