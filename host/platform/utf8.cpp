#include "host/platform/utf8.h"

#include <cstddef>
#include <cstdint>

namespace Util {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring MakeWideString(std::string_view utf8) {
  // Paths and names are mostly ASCII: that part is copied as it stands,
  // into a string made at its final size.
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  std::wstring out(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(i));
  if (i == n) return out;
  out.reserve(n);
  while (i < n) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // The well-formed sequences: the lead byte fixes the number of trail
    // bytes and the range of the first of them (which excludes overlongs,
    // surrogates and values above U+10FFFF); later trail bytes are 80..BF.
    std::size_t trail = 0;
    unsigned firstLow = 0x80;
    unsigned firstHigh = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) firstLow = 0xA0;
      if (lead == 0xED) firstHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) firstLow = 0x90;
      if (lead == 0xF4) firstHigh = 0x8F;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k <= trail && i + k < n; ++k) {
      const auto byte = static_cast<unsigned char>(utf8[i + k]);
      const unsigned low = k == 1 ? firstLow : 0x80;
      const unsigned high = k == 1 ? firstHigh : 0xBF;
      if (byte < low || byte > high) {
        break;
      }
      cp = (cp << 6) | (byte & 0x3F);
    }
    // Either the whole sequence, or the maximal ill-formed subpart [i, i + k)
    // as one replacement; decoding goes on at the byte that broke it.
    out.push_back(static_cast<wchar_t>(k == trail + 1 ? cp : kReplacement));
    i += k;
  }
  return out;
}

std::wstring MakeWideString(std::wstring_view wide) { return std::wstring(wide); }

std::string MakeNarrowString(std::wstring_view wide) {
  // The ASCII part as it stands, as above.
  std::size_t ascii = 0;
  while (ascii < wide.size() && static_cast<std::uint32_t>(wide[ascii]) < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(wide[i]);
  if (ascii == wide.size()) return out;
  out.reserve(wide.size() + 3 * (wide.size() - ascii));
  for (std::size_t i = ascii; i < wide.size(); ++i) {
    // wchar_t is signed: negative values are no code points either.
    const auto c = static_cast<std::uint32_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const auto next = static_cast<std::uint32_t>(wide[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string MakeNarrowString(std::string_view narrow) { return std::string(narrow); }

}  // namespace Util
