#include "xrefservice/records/absolute_file_path.h"

#include "host/platform/case_fold.h"
#include "host/util/file.h"
#include "host/util/path.h"
#include "host/util/strings.h"

namespace Util {

AbsoluteFilePath::AbsoluteFilePath(std::string const& path) : path_(MakeWideString(std::string_view(path))) {}

std::string AbsoluteFilePath::str8() const { return MakeNarrowString(std::wstring_view(path_)); }

std::wstring AbsoluteFilePath::t_str() const { return MakeWideString(std::wstring_view(path_)); }

std::wstring AbsoluteFilePath::GetFileName() const { return Path::GetFileName(path_); }

std::wstring AbsoluteFilePath::GetFileNameWithoutExtension() const {
  return Path::GetFileNameWithoutExtension(path_);
}

AbsoluteFilePath AbsoluteFilePath::GetDirectoryName() const {
  return AbsoluteFilePath(Path::GetDirectoryName(path_));
}

bool AbsoluteFilePath::Exists() const { return File::Exists(path_); }

AbsoluteFilePath& AbsoluteFilePath::Combine(std::wstring const& part) {
  path_ = Path::Combine(path_, part);
  return *this;
}

AbsoluteFilePath& AbsoluteFilePath::Combine(std::wstring const& first, std::wstring const& second) {
  return Combine(first).Combine(second);
}

void AbsoluteFilePath::Copy(AbsoluteFilePath const& target, bool overwrite) const { Copy(*this, target, overwrite); }

void AbsoluteFilePath::Copy(AbsoluteFilePath const& source, AbsoluteFilePath const& target, bool overwrite) {
  File::Copy(source.path_, target.path_, overwrite);
}

void AbsoluteFilePath::Delete() const { File::Delete(path_); }

bool operator==(AbsoluteFilePath const& a, AbsoluteFilePath const& b) { return SameFilePath(a.text(), b.text()); }

bool operator==(AbsoluteFilePath const& a, std::wstring const& b) { return SameFilePath(a.text(), b); }

// Equal exactly when Order(a, b, kOrdinalOrder, kIgnoreCase) is 0: the same
// length and the same characters once folded. Compared from the end, where
// paths of one folder differ, and folding only characters that differ, so
// that a look-up walking many paths rejects most of them at once.
bool SameFilePath(std::wstring_view a, std::wstring_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i] && ToUpperInvariant(a[i]) != ToUpperInvariant(b[i])) return false;
  }
  return true;
}

}  // namespace Util
