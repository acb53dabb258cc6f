#include "xrefservice/records/absolute_file_path.h"

#include "host/util/file.h"
#include "host/util/order.h"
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

bool operator==(AbsoluteFilePath const& a, AbsoluteFilePath const& b) { return a == b.str(); }

bool operator==(AbsoluteFilePath const& a, std::wstring const& b) {
  return Order(a.str(), b, kOrdinalOrder, kIgnoreCase) == 0;
}

}  // namespace Util
