/*
 * Exercises the host's file calls on real files, folders, a pipe and a socket that each test sets
 * up under its own ScratchFolder. Handles come from Open, which fills in the CreateFileW arguments
 * that stay fixed here, or from OpenExistingForReading, and failures are told apart by the
 * thread's last error. That value outlives a call, so tests reset it where a leftover code could
 * pass for a fresh one. The table of live handles belongs to the whole process, so handle counts
 * are compared with the count at the start of the test, not with zero.
 */
#include "host/platform/file_handles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/platform/scratch_folder.h"
#include "host/platform/utf8.h"

namespace Korv::Platform {
namespace {

using Testing::RunningAsRoot;
using Testing::ScratchFolder;

HANDLE Open(std::wstring const& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, flags, nullptr);
}

TEST(FileHandles, WriteThenReadBackThroughHandles) {
  const ScratchFolder scratch;
  // Taken before the first open, so that the closing check measures only what this test leaves
  // open.
  const std::size_t before = OpenFileHandleCount();
  {
    // The inner scope closes the writer before the file is opened again; otherwise the final count
    // would be two above the start instead of one.
    const UniqueFileHandle file(Open(scratch.Host(L"Data.bin"), GENERIC_WRITE, CREATE_NEW));
    ASSERT_TRUE(file.valid()) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
  }
  // As the checksum request opens it: read-only, every sharing mode, sequential.
  const UniqueFileHandle file(Open(scratch.Host(L"DATA.BIN"), GENERIC_READ, OPEN_EXISTING, 0x08000027));
  // The file was created as Data.bin and is asked for as DATA.BIN, so a valid handle also shows
  // that the path look-up ignores case.
  ASSERT_TRUE(file.valid()) << GetLastError();
  LONGLONG size = 0;
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size, 10);

  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file.get(), buffer, 4, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "0123");
  LONGLONG position = 0;
  // Three bytes back from the end of a 10-byte file is offset 7, whatever the earlier 4-byte read
  // left as the position.
  ASSERT_TRUE(SetFilePointerEx(file.get(), -3, &position, FILE_END));
  EXPECT_EQ(position, 7);
  // ReadFile keeps reading until the request is filled or the file ends, so asking for 8 bytes at
  // offset 7 yields the 3 that remain.
  ASSERT_TRUE(ReadFile(file.get(), buffer, 8, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "789");  // short only at the end
  ASSERT_TRUE(ReadFile(file.get(), buffer, 8, &read, nullptr));
  EXPECT_EQ(read, 0u);  // at the end: success, nothing read

  // The system refuses a negative offset with EINVAL, which SetFilePointerEx turns into
  // ERROR_NEGATIVE_SEEK.
  EXPECT_FALSE(SetFilePointerEx(file.get(), -1, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // The handle is live but its descriptor is read-only, so the write fails with EBADF; that must
  // come out as access denied, not as an invalid handle.
  EXPECT_FALSE(WriteFile(file.get(), "x", 1, nullptr, nullptr)) << "opened for reading only";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenFileHandleCount(), before + 1);
}

TEST(FileHandles, OpenModesCreateTruncateAndReportWhatExisted) {
  const ScratchFolder scratch;
  scratch.Write("Old.txt", "old contents");
  SetLastError(ERROR_SUCCESS);
  {
    // Whether the file existed is found out before the open, because afterwards a truncated file
    // and a newly created one look alike.
    const UniqueFileHandle file(Open(scratch.Host(L"Old.txt"), GENERIC_WRITE, CREATE_ALWAYS));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  }
  struct stat info {};
  ASSERT_EQ(stat(scratch.Native("Old.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0) << "CREATE_ALWAYS truncates";
  {
    // The previous block left ERROR_ALREADY_EXISTS behind and nothing here clears it, so this
    // passes only if a successful open that creates the file sets ERROR_SUCCESS itself.
    const UniqueFileHandle file(Open(scratch.Host(L"New.txt"), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  }
  {
    // The read-only mode governs later opens; the descriptor that created the file keeps the write
    // access it asked for.
    const UniqueFileHandle file(Open(scratch.Host(L"ReadOnly.txt"), GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(file.valid());
    EXPECT_TRUE(WriteFile(file.get(), "x", 1, nullptr, nullptr)) << "the opener may write what it created";
  }
  ASSERT_EQ(stat(scratch.Native("ReadOnly.txt").c_str(), &info), 0);
  // Only the write bits are tested, since the process's umask may also take read bits away from
  // the requested 0444.
  EXPECT_EQ(info.st_mode & 0222, 0u);
}

TEST(FileHandles, FailuresGiveThePlatformsCodes) {
  const ScratchFolder scratch;
  scratch.Write("File.txt");
  scratch.MakeFolder("Folder");
  // A plain blocking open of a pipe for reading waits for a writer, and there is none here; the
  // open has to be non-blocking to reach the check that refuses it.
  ASSERT_EQ(mkfifo(scratch.Native("pipe").c_str(), 0600), 0);
  // A socket cannot be opened at all: refused as what it is, not as a
  // failed open.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = scratch.Native("socket");
  // Strictly less, because the copy below takes the terminating NUL as well.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket's entry in the folder; the test needs no connection, so it
  // never listens.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
  // Each row is one refused open and its expected code. The first two rows differ only in whether
  // the containing folder exists, which decides between file not found and path not found. The
  // rows with a bad disposition name an existing file, so that the mode alone is the reason for
  // the refusal.
  const struct {
    std::wstring path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {scratch.Host(L"missing.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {scratch.Host(L"NoFolder\\missing.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {scratch.Host(L"NoFolder\\new.txt"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {scratch.Host(L"File.txt\\x"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {scratch.Host(L"Folder"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {scratch.Host(L"Folder"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {scratch.Host(L"pipe"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // and does not hang
      // The same when found ignoring case, and so not examined by the look-up.
      {scratch.Host(L"FOLDER"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {scratch.Host(L"PIPE"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {scratch.Host(L"socket"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {scratch.Host(L"SOCKET"), 0, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {scratch.Host(L"File.txt"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {scratch.Host(L"File.txt"), GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {scratch.Host(L"File.txt"), GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {L"Q:\\File.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {L"https://host/File.txt", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
      {L"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (auto const& c : cases) {
    // Neighbouring rows often expect the same code, so without this reset a refusal that set no
    // error would pass on the code of the row before.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(c.path, c.access, c.disposition), INVALID_HANDLE_VALUE) << Util::MakeNarrowString(std::wstring_view(c.path));
    EXPECT_EQ(GetLastError(), c.error) << Util::MakeNarrowString(std::wstring_view(c.path));
  }
  // One row asked for CREATE_ALWAYS on the folder; the refusal must come without replacing it.
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Native("Folder")));
  close(listener);

  // Root is not held back by permission bits, so the refusal can be seen only as another user.
  if (!RunningAsRoot()) {
    ASSERT_EQ(chmod(scratch.Native("File.txt").c_str(), 0), 0);
    EXPECT_EQ(Open(scratch.Host(L"File.txt"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
}

// A caller that has mapped the path already opens by the native path: the
// same open as CreateFileW's, with the same refusals.
TEST(FileHandles, OpeningForReadingByTheNativePathIsTheSameOpen) {
  const ScratchFolder scratch;
  scratch.Write("File.txt", "content");
  scratch.MakeFolder("Folder");
  ASSERT_EQ(mkfifo(scratch.Native("pipe").c_str(), 0600), 0);
  const std::size_t before = OpenFileHandleCount();
  {
    // The content is 7 bytes, far below the read-ahead threshold, so the flag is accepted here but
    // leads to no advice to the system.
    const UniqueFileHandle file(OpenExistingForReading(scratch.Native("File.txt"), FILE_FLAG_SEQUENTIAL_SCAN));
    ASSERT_TRUE(file.valid());
    char text[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file.get(), text, sizeof text, &read, nullptr));
    EXPECT_EQ(std::string(text, read), "content");
  }
  for (std::string const name : {"missing.txt", "NoFolder/missing.txt", "Folder", "pipe"}) {
    EXPECT_EQ(Open(scratch.Host(Util::MakeWideString(name)), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // CreateFileW's own code serves as the expected value, so the two ways of opening are held to
    // each other and not to a fixed list. It must be saved before the reset below.
    const DWORD expected = GetLastError();
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenExistingForReading(scratch.Native(name), 0), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), expected) << name;
  }
  // The first block's handle is closed by its scope, and no refused open may have entered one in
  // the table.
  EXPECT_EQ(OpenFileHandleCount(), before);
}

TEST(FileHandles, ClosedAndForeignHandlesAreRefused) {
  const ScratchFolder scratch;
  scratch.Write("File.txt");
  // Held as a bare HANDLE because the value is used again after closing; a UniqueFileHandle would
  // close it a second time.
  const HANDLE file = Open(scratch.Host(L"File.txt"), GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));

  int notAHandle = 0;
  char buffer[4];
  // Starts at a value other than 0, so the first pass shows that ReadFile clears the count even
  // when it refuses the handle.
  DWORD read = 7;
  // A closed handle, the address of something else, the invalid value and null. Nothing is opened
  // after the close, so the closed value cannot have become the address of a new live handle.
  for (HANDLE bad : {file, static_cast<HANDLE>(&notAHandle), INVALID_HANDLE_VALUE, HANDLE{}}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ReadFile(bad, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

}  // namespace
}  // namespace Korv::Platform
