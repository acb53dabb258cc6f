#include "host/platform/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// Layout of one allocation, as on the platform: the text's length in bytes
// (NUL excluded) sits in the four bytes right before the text, and a NUL
// follows it. The block begins eight bytes before the text so that the text
// keeps the alignment malloc gives.
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kLengthOffset = kHeaderSize - sizeof(std::uint32_t);

unsigned char* BlockOf(BSTR text) noexcept { return reinterpret_cast<unsigned char*>(text) - kHeaderSize; }

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const wchar_t* text, unsigned int length) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(length) * sizeof(wchar_t);
  if (bytes > 0xFFFFFFFFu) {
    return nullptr;
  }
  void* const block = std::malloc(kHeaderSize + static_cast<std::size_t>(bytes) + sizeof(wchar_t));
  if (block == nullptr) {
    return nullptr;
  }
  auto* const bytesOf = static_cast<unsigned char*>(block);
  const auto byteLength = static_cast<std::uint32_t>(bytes);
  std::memcpy(bytesOf + kLengthOffset, &byteLength, sizeof byteLength);
  auto* const result = reinterpret_cast<wchar_t*>(bytesOf + kHeaderSize);
  if (text != nullptr) {
    std::memcpy(result, text, static_cast<std::size_t>(bytes));
  } else {
    // The platform leaves the text uninitialised; zeroes are kinder.
    std::memset(result, 0, static_cast<std::size_t>(bytes));
  }
  result[length] = L'\0';
  return result;
}

BSTR SysAllocString(const wchar_t* text) {
  if (text == nullptr) {
    return nullptr;
  }
  const std::size_t length = std::wcslen(text);
  if (length > 0xFFFFFFFFu / sizeof(wchar_t)) {
    return nullptr;
  }
  return SysAllocStringLen(text, static_cast<unsigned int>(length));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) {
    std::free(BlockOf(text));
  }
}

unsigned int SysStringLen(BSTR text) {
  if (text == nullptr) {
    return 0;
  }
  std::uint32_t byteLength = 0;
  std::memcpy(&byteLength, BlockOf(text) + kLengthOffset, sizeof byteLength);
  return byteLength / sizeof(wchar_t);
}

}  // extern "C"
