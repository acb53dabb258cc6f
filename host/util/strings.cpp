/*
 * Trims wide text, fills a one-insert message format and owns COM strings. Trim and FormatMsg1
 * work on views and build a new string, sharing no state. Bstr holds one pointer that is either
 * null or owned; moves and release() hand it on and leave null behind, so it is freed once.
 */
#include "host/util/strings.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "host/platform/bstr.h"

namespace Util {

namespace {

// Unicode's White_Space property.
bool IsWhiteSpace(wchar_t c) noexcept {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // U+2000 to U+200A are consecutive; the zero-width space U+200B falls just outside.
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::wstring Trim(std::wstring_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  // For text that is all white space begin has reached end, so the result is empty.
  return std::wstring(text.substr(begin, end - begin));
}

std::wstring FormatMsg1(std::wstring_view format, std::wstring_view insert1) {
  std::wstring out;
  out.reserve(format.size() + insert1.size());
  std::size_t i = 0;
  while (i < format.size()) {
    const wchar_t c = format[i];
    if (c != L'%' || i + 1 == format.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    const wchar_t next = format[i + 1];
    if (next == L'%') {
      out.push_back(L'%');
      i += 2;
      continue;
    }
    if (next == L'n') {
      out.push_back(L'\n');
      i += 2;
      continue;
    }
    // An insert number has one or two digits; only insert 1 exists here.
    std::size_t end = i + 1;
    while (end < format.size() && end < i + 3 && format[end] >= L'0' && format[end] <= L'9') ++end;
    // "%12" yields the digits "12" and "%x" none. Just the '%' is copied here; the following
    // characters are copied by the next turns.
    if (format.substr(i + 1, end - i - 1) != L"1") {
      out.push_back(c);
      ++i;
      continue;
    }
    if (end < format.size() && format[end] == L'!') {
      const std::size_t close = format.find(L'!', end + 1);
      // Without a closing '!' the mark is plain text: "%1!s" with insert X gives "X!s".
      if (close != std::wstring_view::npos) {
        if (format.substr(end + 1, close - end - 1) != L"s") {
          // A format this function does not know: the text stays as written.
          out.append(format.substr(i, close + 1 - i));
          i = close + 1;
          continue;
        }
        end = close + 1;
      }
    }
    // The insert is copied, never scanned: a '%' in it is plain text.
    out.append(insert1);
    i = end;
  }
  return out;
}

Bstr::Bstr(std::wstring_view text) {
  if (text.empty()) {
    return;
  }
  // Keeps the byte count within 32 bits, at most 1073741823 characters of four bytes, and so makes
  // the cast below lossless.
  if (text.size() > 0xFFFFFFFFu / sizeof(wchar_t)) {
    throw std::bad_alloc();
  }
  text_ = SysAllocStringLen(text.data(), static_cast<unsigned int>(text.size()));
  if (text_ == nullptr) {
    throw std::bad_alloc();
  }
}

Bstr::Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  // On self-assignment the text would be freed and its dangling pointer stored again.
  if (this != &other) {
    SysFreeString(text_);
    text_ = std::exchange(other.text_, nullptr);
  }
  return *this;
}

Bstr::~Bstr() { SysFreeString(text_); }

BSTR Bstr::release() noexcept { return std::exchange(text_, nullptr); }

// Counts characters, embedded NULs included; a null string has length 0.
std::size_t Bstr::length() const noexcept { return SysStringLen(text_); }

Bstr ToBstr(std::wstring_view text) { return Bstr(text); }

}  // namespace Util
