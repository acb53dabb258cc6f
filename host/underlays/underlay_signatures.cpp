// The signature tests of underlay files, kept apart from the readers so
// that the fuzz target builds them alone.

#include "host/underlays/underlay_formats.h"

namespace Korv::Underlays {
namespace {
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool HasDwfSignature(unsigned char const* bytes, std::size_t size) noexcept {
  static constexpr char kStart[] = "(DWF V";
  constexpr std::size_t kLength = 12;  // "(DWF V06.00)"
  if (bytes == nullptr || size < kLength) return false;
  for (std::size_t i = 0; i < sizeof kStart - 1; ++i) {
    if (bytes[i] != static_cast<unsigned char>(kStart[i])) return false;
  }
  return IsDigit(bytes[6]) && IsDigit(bytes[7]) && bytes[8] == '.' && IsDigit(bytes[9]) && IsDigit(bytes[10]) &&
         bytes[11] == ')';
}

bool HasZipSignature(unsigned char const* bytes, std::size_t size) noexcept {
  return bytes != nullptr && size >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

}  // namespace Korv::Underlays
