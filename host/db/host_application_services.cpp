/*
 * Answers questions about paths and settings from plain string checks and two maps, which the
 * setters fill on the one services object of the process.
 */
#include "host/db/host_application_services.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

KrDbHostApplicationServices::~KrDbHostApplicationServices() = default;

namespace {

// Compares ranges directly, so accented letters do not count and the locale has no effect.
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

bool KrDbHostApplicationServices::isURL(const wchar_t* path) const {
  if (path == nullptr) return false;
  std::wstring_view const text(path);
  std::size_t const colon = text.find(L"://");
  // One letter before ":" is a drive, not a scheme.
  if (colon == std::wstring_view::npos || colon < 2 || colon + 3 >= text.size()) return false;
  if (!IsAsciiLetter(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    wchar_t const c = text[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.') return false;
  }
  return true;
}

bool KrDbHostApplicationServices::isRemoteFile(const wchar_t* localFile, wchar_t* url, std::size_t urlLength) const {
  if (localFile == nullptr) return false;
  auto const found = remoteFiles_.find(localFile);
  if (found == remoteFiles_.end()) return false;
  if (url != nullptr && urlLength > 0) {
    // One place is kept for the NUL: a length of 5 stores four characters of the address. The
    // answer is true even when the address is cut or no buffer is given.
    std::size_t const length = std::min(found->second.size(), urlLength - 1);
    found->second.copy(url, length);
    url[length] = L'\0';
  }
  return true;
}

void KrDbHostApplicationServices::setRemoteFile(std::wstring const& localFile, std::wstring const& url) {
  // An empty address forgets the file.
  if (url.empty()) {
    remoteFiles_.erase(localFile);
  } else {
    remoteFiles_[localFile] = url;
  }
}

bool KrDbHostApplicationServices::getInternalVariable(const wchar_t* name, short& value) const {
  if (name == nullptr) return false;
  auto const found = internals_.find(name);
  if (found == internals_.end()) return false;
  value = found->second;
  return true;
}

KrDbHostApplicationServices* krdbHostApplicationServices() {
  // Built on the first call and shared by all callers.
  static KrDbHostApplicationServices services;
  return &services;
}
