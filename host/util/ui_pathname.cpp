/*
 * Splits a path into a root and a list of cleaned components, and answers questions about parent,
 * full text and extension from these. Parse comes first: until it succeeds the getters give
 * nothing. It works on the text alone, resolving "." and ".." without asking the file system.
 */
#include "host/util/ui_pathname.h"

#include <string_view>

#include "host/platform/path_mapping.h"
#include "host/util/path.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsBadCharacter(wchar_t c, bool wildcardsAllowed) {
  if (c < 0x20 || c == 0x7f) return true;
  // Wildcards are refused unless the caller allows them, as in a search pattern.
  if (c == L'?' || c == L'*') return !wildcardsAllowed;
  return c == L'<' || c == L'>' || c == L'"' || c == L'|';
}

// The root with one backslash as its own separator, where it has one.
std::wstring NormalRoot(std::wstring root) {
  for (wchar_t& c : root) {
    if (c == L'/') c = L'\\';
  }
  // A share's root ("\\server\share") gets the separator that ends it.
  if (root.size() > 2 && root.starts_with(L"\\\\") && !IsSeparator(root.back())) root += L'\\';
  return root;
}

}  // namespace

CTwUiPathname::ParseStatus CTwUiPathname::Parse(const wchar_t* path, bool wildcardsAllowed) {
  // Cleared before any check, so a failed Parse leaves no trace of an earlier path.
  valid_ = false;
  root_.clear();
  components_.clear();
  std::wstring_view const text = path != nullptr ? std::wstring_view(path) : std::wstring_view();
  // Null, empty and all-blank text count as empty; a tab is not a blank here and is refused below
  // as a bad character.
  if (text.find_first_not_of(L' ') == std::wstring_view::npos) return kParseEmpty;
  if (text.size() > Korv::Platform::kMaxPathLength) return kParseTooLong;
  for (wchar_t const c : text) {
    if (IsBadCharacter(c, wildcardsAllowed)) return kParseBadCharacter;
  }
  std::wstring const whole(text);
  std::wstring const root = Util::Path::GetPathRoot(whole);
  std::vector<std::wstring> components;
  std::size_t start = root.size();
  while (start <= whole.size()) {
    std::size_t end = start;
    while (end < whole.size() && !IsSeparator(whole[end])) ++end;
    std::wstring const part = whole.substr(start, end - start);
    if (part == L"..") {
      // A name is cancelled by the ".." after it, but a kept ".." is not: "a\..\..\b" becomes
      // "..\b". Below a root there is nothing to climb, so "C:\..\a" becomes "C:\a".
      if (!components.empty() && components.back() != L"..") {
        components.pop_back();
      } else if (root.empty()) {
        components.push_back(part);  // a relative path keeps what it climbs
      }
    } else if (!part.empty() && part != L".") {
      // Doubled or trailing separators give empty parts, which are dropped along with ".".
      components.push_back(part);
    }
    start = end + 1;
  }
  root_ = NormalRoot(root);
  components_ = std::move(components);
  valid_ = true;
  return kParseOk;
}

bool CTwUiPathname::GetParent(CTwUiPathname& parent) const {
  // A bare root has no parent; the caller's object is then left untouched.
  if (!valid_ || components_.empty()) return false;
  parent.valid_ = true;
  parent.root_ = root_;
  parent.components_.assign(components_.begin(), components_.end() - 1);
  // The parent of the relative path "a" is the current folder, written as ".".
  if (parent.root_.empty() && parent.components_.empty()) parent.components_.push_back(L".");
  return true;
}

void CTwUiPathname::GetFullPath(std::wstring& path) const {
  path.clear();
  if (!valid_) return;
  path = root_;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    // No separator goes in after a root that ends in one, nor after a bare drive: "C:" and "a"
    // give "C:a", since "C:\a" would be another path.
    if (i > 0 || (!path.empty() && !IsSeparator(path.back()) && path.back() != L':')) path += L'\\';
    path += components_[i];
  }
}

std::wstring CTwUiPathname::GetExtension() const {
  if (!valid_ || components_.empty()) return {};
  std::wstring const extension = Util::Path::GetExtension(components_.back());
  // The extension is returned without its dot; the empty case is split off because substr(1)
  // throws on an empty string.
  return extension.empty() ? extension : extension.substr(1);
}
