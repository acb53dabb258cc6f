#include "host/util/file_status.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "host/platform/path_mapping.h"
#include "host/platform/case_fold.h"
#include "host/util/file.h"
#include "host/util/path.h"
#include "host/util/strings.h"

namespace KrUt {

namespace {

int HexValue(wchar_t c) noexcept {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// %XX escapes decoded as UTF-8 bytes; nothing when one is malformed or NUL.
std::optional<std::wstring> Unescape(std::wstring_view text) {
  std::wstring result;
  std::string bytes;  // a run of escaped bytes, decoded together
  auto flush = [&] {
    result += Util::MakeWideString(std::string_view(bytes));
    bytes.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') {
      flush();
      result += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) {
      return std::nullopt;
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  flush();
  return result;
}

}  // namespace

bool GetFileStatus(std::wstring const& path, CFileStatus& status) {
  try {
    // The look-up's own look at the path serves when it had one: the path
    // itself (for the attributes) and what a link leads to. Else one look
    // here, and one more only for a link; a link that leads nowhere (gone,
    // or a loop) reports itself.
    struct stat own {};
    struct stat info {};
    bool statusRead = false;
    const std::optional<std::string> native = Korv::Platform::ToNativePath(path, own, info, statusRead);
    if (!native) {
      return false;
    }
    if (!statusRead) {
      if (lstat(native->c_str(), &own) != 0) {
        return false;
      }
      info = own;
      if (S_ISLNK(own.st_mode) && stat(native->c_str(), &info) != 0) {
        info = own;
      }
    }
    CFileStatus result;
    result.lastWriteTime = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    result.lastAccessTime = static_cast<std::int64_t>(info.st_atim.tv_sec);
    result.changeTime = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    result.size = static_cast<std::uint64_t>(info.st_size);
    result.attributes = Util::File::AttributesOf(*native, own, info);
    result.fullName = Korv::Platform::FullHostPath(path).value_or(path);
    status = std::move(result);
    return true;
  } catch (...) {
    return false;  // the file went away between the two looks, or no memory
  }
}

bool GetFileStatus(const wchar_t* path, CFileStatus& status) {
  return path != nullptr && GetFileStatus(std::wstring(path), status);
}

std::wstring GetPathFromUrl(std::wstring const& url) {
  if (!Util::Path::IsPathURL(url)) {
    return url;
  }
  const std::size_t schemeEnd = url.find(L"://");
  if (Util::ToUpperInvariant(std::wstring_view(url).substr(0, schemeEnd)) != L"FILE") {
    return {};
  }
  std::wstring_view rest = std::wstring_view(url).substr(schemeEnd + 3);
  // The query and fragment are no part of a file's name.
  rest = rest.substr(0, rest.find_first_of(L"?#"));
  const std::size_t hostEnd = rest.find(L'/');
  const std::wstring_view host = rest.substr(0, hostEnd);
  const std::wstring_view path = hostEnd == std::wstring_view::npos ? std::wstring_view{} : rest.substr(hostEnd + 1);
  const std::optional<std::wstring> decoded = Unescape(path);
  if (!decoded || decoded->empty()) {
    return {};
  }
  std::wstring result;
  const bool hasDrive = decoded->size() >= 2 && (*decoded)[1] == L':';
  if (!host.empty() && Util::ToUpperInvariant(host) != L"LOCALHOST") {
    result = L"\\\\" + std::wstring(host) + L"\\";
  } else if (!hasDrive) {
    result = L"\\";  // "file:///a/b" names "\a\b" on the current drive
  }
  result += *decoded;
  for (wchar_t& c : result) {
    if (c == L'/') c = L'\\';
  }
  return result;
}

}  // namespace KrUt
