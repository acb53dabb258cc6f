/*
 * Copies a wide string with its terminator into malloc memory, since callers release such strings
 * with free().
 */
#include "host/app/result_buffer.h"

#include <cstdlib>
#include <cwchar>

wchar_t* krutNewWideString(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  std::size_t const length = std::wcslen(text);
  auto* const copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text, length + 1);
  return copy;
}
