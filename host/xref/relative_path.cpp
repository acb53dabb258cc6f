#include "host/xref/relative_path.h"

#include <cstddef>

#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/ui_pathname.h"

namespace {

bool SameName(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// A full path: parsed, with a root that ends in a separator (a drive root or
// a share), never a URL.
bool ParseFull(std::wstring const& text, CTwUiPathname& parsed) {
  if (Util::Path::IsPathURL(text)) return false;
  if (parsed.Parse(text.c_str(), false) != CTwUiPathname::kParseOk) return false;
  std::wstring const& root = parsed.Root();
  // "\a" (the current drive's root) and "C:a" name no drive or folder fully.
  return root.size() >= 3 && root.back() == L'\\';
}

}  // namespace

int ConstructRelativePath(TwXREFString const& fullPath, TwXREFString const& folder, TwXREFString& relative) {
  CTwUiPathname file;
  CTwUiPathname base;
  if (!ParseFull(fullPath.text(), file) || !ParseFull(folder.text(), base)) return 0;
  if (!SameName(file.Root(), base.Root())) return 0;
  auto const& fileParts = file.Components();
  auto const& baseParts = base.Components();
  std::size_t common = 0;
  while (common < fileParts.size() && common < baseParts.size() && SameName(fileParts[common], baseParts[common])) {
    ++common;
  }
  if (common == fileParts.size()) return 0;  // the folder itself, or above it
  std::wstring text;
  if (common == baseParts.size()) {
    text = L".\\";
  } else {
    for (std::size_t i = common; i < baseParts.size(); ++i) text += L"..\\";
  }
  for (std::size_t i = common; i < fileParts.size(); ++i) {
    if (i > common) text += L'\\';
    text += fileParts[i];
  }
  relative.assign(std::move(text));
  return 1;
}
