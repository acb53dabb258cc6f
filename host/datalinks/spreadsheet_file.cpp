// Spreadsheet files on disk: which reader a file takes, reading it whole
// within the size limit, and writing a sheet back in place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "host/datalinks/csv_parser.h"
#include "host/datalinks/spreadsheet.h"
#include "host/datalinks/xlsx_writer.h"
#include "host/platform/atomic_file.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"

namespace Korv::DataLinks {
namespace {

// Ignoring case lets SourceKindOf take ".XLSX" like ".xlsx".
bool SameText(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

std::wstring ErrnoText(int error) { return Util::MakeWideString(std::strerror(error)); }

// The file's bytes; a failure sets status and message (without the file name).
bool ReadWhole(std::string const& native, std::uint64_t maxBytes, std::string& bytes, Korv::ErrorStatus& status,
               std::wstring& message) {
  // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; the S_ISREG test
  // below then turns the pipe away. The checks use the open descriptor, so they describe the very
  // file that is read.
  int const fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // errno is saved first, because building the message may overwrite it.
    int const error = errno;
    // ENOTDIR means that a part of the path which should be a folder is a file, so the source
    // counts as missing.
    status = error == ENOENT || error == ENOTDIR ? Korv::eDataLinkSourceNotFound : Korv::eDataLinkSourceUnreadable;
    message = error == ENOENT || error == ENOTDIR ? L"no such file" : ErrnoText(error);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  // A folder counts as a source that is not there, while a pipe or a device counts as one that
  // cannot be read.
  if (ok && S_ISDIR(info.st_mode)) {
    status = Korv::eDataLinkSourceNotFound;
    message = L"a folder, not a file";
    ok = false;
  } else if (ok && !S_ISREG(info.st_mode)) {
    status = Korv::eDataLinkSourceUnreadable;
    message = L"not a regular file";
    ok = false;
  } else if (ok && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    // A file that is already too large is refused before a byte is read.
    status = Korv::eDataLinkSourceTooLarge;
    message = L"larger than " + std::to_wstring(maxBytes) + L" bytes";
    ok = false;
  }
  if (ok) {
    bytes.clear();
    char buffer[1 << 16];
    // One read may give less than the buffer holds, so the loop goes on until read answers 0. A
    // read broken off by a signal is simply tried again.
    while (true) {
      ssize_t const got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        status = Korv::eDataLinkSourceUnreadable;
        message = ErrnoText(errno);
        ok = false;
        break;
      }
      if (got == 0) break;
      // The file may grow while it is read.
      if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
        status = Korv::eDataLinkSourceTooLarge;
        message = L"larger than " + std::to_wstring(maxBytes) + L" bytes";
        ok = false;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return ok;
}

// Writes `bytes` over `native`, atomically (host/platform/atomic_file.h),
// keeping its permissions.
bool ReplaceWhole(std::string const& native, std::string const& bytes, std::wstring& message) {
  struct stat info {};
  // 07777 keeps the set-id and sticky bits along with the permissions. The 0644 is for a file that
  // cannot be looked up.
  mode_t const mode = ::stat(native.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  Korv::Platform::AtomicFile file(native);
  if (int const error = file.Create(mode); error != 0) {
    message = L"cannot write beside it (" + ErrnoText(error) + L")";
    return false;
  }
  // The mode again: the one Create gave went through the umask.
  int error = ::fchmod(file.Descriptor(), mode) == 0 ? 0 : errno;
  // Each step runs only when the one before it succeeded, so Commit is reached with the mode set
  // and all bytes written.
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Commit();
  if (error != 0) {
    // An error can also come after the new file has taken the old one's place, so a false answer
    // does not by itself mean the old bytes are still there. The message tells the two cases
    // apart.
    message = file.Replaced() ? L"written, but its folder cannot be synced (" + ErrnoText(error) + L")"
                              : L"cannot write it (" + ErrnoText(error) + L")";
    return false;
  }
  return true;
}

}  // namespace

SourceKind SourceKindOf(std::wstring const& path) {
  std::wstring const extension = Util::Path::GetExtension(path);
  if (SameText(extension, L".xlsx")) return SourceKind::kXlsx;
  if (SameText(extension, L".csv")) return SourceKind::kCsv;
  return SourceKind::kNone;
}

// The range text, the extension and the path mapping are checked before the disk is touched, so a
// bad range is reported even when the file is missing too.
ReadResult ReadSpreadsheet(std::wstring const& path, std::wstring const& sheet, std::wstring const& rangeText,
                           ReadLimits const& limits) {
  ReadResult result;
  auto fail = [&](Korv::ErrorStatus status, std::wstring const& why) {
    result.status = status;
    result.message = path + L": " + why;
    result.data = {};
    return result;
  };
  // Left unset, the range makes the reader take the used cells.
  std::optional<KrCellRange> range;
  if (!rangeText.empty()) {
    range = ParseCellRange(rangeText);
    if (!range) return fail(Korv::eDataLinkRangeNotFound, L"\"" + rangeText + L"\" is no cell range");
  }
  SourceKind const kind = SourceKindOf(path);
  if (kind == SourceKind::kNone) return fail(Korv::eDataLinkNotASpreadsheet, L"not a .xlsx or .csv file");
  std::optional<std::string> const native = Korv::Platform::ToNativePath(path);
  if (!native) return fail(Korv::eDataLinkSourceUnresolved, L"no local file stands for this path");
  std::string bytes;
  Korv::ErrorStatus status = Korv::eOk;
  std::wstring message;
  if (!ReadWhole(*native, limits.maxFileBytes, bytes, status, message)) return fail(status, message);
  result = kind == SourceKind::kXlsx ? ReadXlsx(bytes, sheet, range, limits) : ReadCsv(bytes, range, limits);
  // The readers get bytes and no path, so their messages are given the file name here.
  if (result.status != Korv::eOk) result.message = path + L": " + result.message;
  return result;
}

// Everything is built in memory and ReplaceWhole comes last, so an earlier failure leaves the file
// alone. Only the top-left cell of the range counts: `values` may reach past its other corner.
Korv::ErrorStatus WriteSpreadsheet(std::wstring const& path, std::wstring const& sheet, std::wstring const& rangeText,
                                   std::vector<std::vector<std::wstring>> const& values, std::wstring& message,
                                   ReadLimits const& limits) {
  auto fail = [&](Korv::ErrorStatus status, std::wstring const& why) {
    message = path + L": " + why;
    return status;
  };
  KrCellRange at;
  if (!rangeText.empty()) {
    std::optional<KrCellRange> const range = ParseCellRange(rangeText);
    if (!range) return fail(Korv::eDataLinkRangeNotFound, L"\"" + rangeText + L"\" is no cell range");
    at = *range;
  }
  // Rows may differ in length, so each is checked. Two texts from column XFD on end at 16383 + 2 =
  // 16385, one past the last column. The 64-bit sums cannot overflow.
  for (auto const& row : values) {
    if (at.topRow + static_cast<std::int64_t>(values.size()) > kMaxSheetRows ||
        at.leftColumn + static_cast<std::int64_t>(row.size()) > kMaxSheetColumns) {
      return fail(Korv::eDataLinkRangeNotFound, L"the values reach past the last cell of a sheet");
    }
  }
  SourceKind const kind = SourceKindOf(path);
  if (kind == SourceKind::kNone) return fail(Korv::eDataLinkNotASpreadsheet, L"not a .xlsx or .csv file");
  std::optional<std::string> const native = Korv::Platform::ToNativePath(path);
  if (!native) return fail(Korv::eDataLinkSourceUnresolved, L"no local file stands for this path");
  std::string bytes;
  Korv::ErrorStatus status = Korv::eOk;
  std::wstring why;
  if (!ReadWhole(*native, limits.maxFileBytes, bytes, status, why)) return fail(status, why);

  std::string replacement;
  if (kind == SourceKind::kXlsx) {
    status = ReplaceXlsxCells(bytes, sheet, at, values, limits, replacement, why);
    if (status != Korv::eOk) return fail(status, why);
  } else {
    // The whole sheet, so that the cells outside the range stay.
    std::vector<std::vector<std::wstring>> grid;
    std::int64_t cells = 0;
    status = ParseCsv(
        bytes,
        [&](std::int32_t row, std::int32_t column, std::string_view field) {
          // Counts the fields read and stops before the grid grows past the limit.
          if (++cells > limits.maxCells) return false;
          if (grid.size() <= static_cast<std::size_t>(row)) grid.resize(static_cast<std::size_t>(row) + 1);
          auto& line = grid[static_cast<std::size_t>(row)];
          // Each line grows only as far as its own last field, so lines may differ in length.
          if (line.size() <= static_cast<std::size_t>(column)) line.resize(static_cast<std::size_t>(column) + 1);
          line[static_cast<std::size_t>(column)] = Util::MakeWideString(field);
          return true;
        },
        why);
    if (status != Korv::eOk) return fail(status, why);
    // Counts the whole rectangle from A1 to the last cell written, because a write far out also
    // creates what lies before it: one text at C10 needs 10 * 3 = 30. Cells the file already has
    // there count twice.
    std::int64_t const needed = (at.topRow + static_cast<std::int64_t>(values.size())) *
                                (at.leftColumn + static_cast<std::int64_t>(values.empty() ? 0 : values.front().size()));
    if (cells + needed > limits.maxCells) return fail(Korv::eDataLinkSourceTooLarge, L"too many cells to write");
    // Growing the grid fills gaps with empty texts. Writing at B2 into a file of one row adds a
    // second row whose first field is empty. An empty text in `values` overwrites a cell like any
    // other.
    for (std::size_t r = 0; r < values.size(); ++r) {
      std::size_t const row = static_cast<std::size_t>(at.topRow) + r;
      if (grid.size() <= row) grid.resize(row + 1);
      for (std::size_t c = 0; c < values[r].size(); ++c) {
        std::size_t const column = static_cast<std::size_t>(at.leftColumn) + c;
        if (grid[row].size() <= column) grid[row].resize(column + 1);
        grid[row][column] = values[r][c];
      }
    }
    // The file is formatted anew from the grid, so untouched cells may change their quoting, and
    // LF line ends become CRLF.
    replacement = FormatCsv(grid);
  }
  if (!ReplaceWhole(*native, replacement, why)) return fail(Korv::eDataLinkWriteFailed, why);
  return Korv::eOk;
}

}  // namespace Korv::DataLinks
