/*
 * Translates between A1 cell text and rectangles counted from 0. ParseCellRange splits at the
 * first colon, has ParseCellAddress read each side and sorts the two corners. FormatCellRange goes
 * the other way through ColumnName and adds back the 1 that parsing took off each row. Nothing is
 * kept between calls.
 */
#include "host/datalinks/cell_range.h"

#include <algorithm>

namespace Korv::DataLinks {

std::optional<std::pair<std::int32_t, std::int32_t>> ParseCellAddress(std::wstring_view text) {
  std::size_t at = 0;
  auto skipDollar = [&] {
    if (at < text.size() && text[at] == L'$') ++at;
  };
  skipDollar();
  std::int64_t column = 0;
  std::size_t const columnStart = at;
  while (at < text.size() && at - columnStart < 4) {
    wchar_t c = text[at];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c < L'A' || c > L'Z') break;
    // Letters count as digits 1 to 26, with no zero: "AB" gives 1 * 26 + 2 = 28, which is returned
    // as index 27.
    column = column * 26 + (c - L'A' + 1);
    ++at;
  }
  if (at == columnStart || column > kMaxSheetColumns) return std::nullopt;
  skipDollar();
  std::int64_t row = 0;
  std::size_t const rowStart = at;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && at - rowStart < 8) {
    row = row * 10 + (text[at] - L'0');
    ++at;
  }
  // A ninth digit is left unread by the loop above, so it fails here as trailing text, like
  // anything else after the row.
  if (at == rowStart || at != text.size() || row < 1 || row > kMaxSheetRows) return std::nullopt;
  return std::pair{static_cast<std::int32_t>(row - 1), static_cast<std::int32_t>(column - 1)};
}

std::optional<KrCellRange> ParseCellRange(std::wstring_view text) {
  std::size_t const colon = text.find(L':');
  auto const first = ParseCellAddress(text.substr(0, colon));
  if (!first) return std::nullopt;
  auto second = first;
  if (colon != std::wstring_view::npos) {
    second = ParseCellAddress(text.substr(colon + 1));
    if (!second) return std::nullopt;
  }
  KrCellRange range;
  range.topRow = std::min(first->first, second->first);
  range.bottomRow = std::max(first->first, second->first);
  range.leftColumn = std::min(first->second, second->second);
  range.rightColumn = std::max(first->second, second->second);
  return range;
}

std::wstring ColumnName(std::int32_t column) {
  std::wstring name;
  // The inverse of the letter loop: index 27 starts as n = 28, puts down B, goes on with n = 1,
  // puts A in front and ends at 0.
  for (std::int64_t n = std::int64_t{column} + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<wchar_t>(L'A' + (n - 1) % 26));
  }
  return name;
}

std::wstring FormatCellRange(KrCellRange const& range) {
  std::wstring text = ColumnName(range.leftColumn) + std::to_wstring(range.topRow + 1);
  if (range.rows() == 1 && range.columns() == 1) return text;
  return text + L":" + ColumnName(range.rightColumn) + std::to_wstring(range.bottomRow + 1);
}

}  // namespace Korv::DataLinks
