/*
 * Copies wide strings into new[] buffers and frees them with the matching delete[], cast back to
 * wchar_t first.
 */
#include "host/db/host_buffer.h"

#include <cwchar>

wchar_t* krutNewString(const wchar_t* text) {
  std::size_t const length = text == nullptr ? 0 : std::wcslen(text);
  auto* const buffer = new wchar_t[length + 1];
  if (length != 0) std::wmemcpy(buffer, text, length);
  buffer[length] = L'\0';
  return buffer;
}

void krutDelBuffer(void* buffer) noexcept { delete[] static_cast<wchar_t*>(buffer); }
