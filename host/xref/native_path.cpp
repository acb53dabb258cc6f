#include "host/xref/native_path.h"

#include <utility>

namespace Korv::Xref {

std::string NativePath::Text() const {
  if (folder_ == nullptr) return name_;
  std::string text;
  text.reserve(size());
  text.append(*folder_).append(1, '/').append(name_);
  return text;
}

bool NativePath::operator==(std::string_view text) const noexcept {
  if (text.size() != size()) return false;
  if (folder_ == nullptr) return text == name_;
  return text.substr(0, folder_->size()) == *folder_ && text[folder_->size()] == '/' &&
         text.substr(folder_->size() + 1) == name_;
}

std::shared_ptr<NativePath const> NativeFolders::Make(std::string_view native) {
  std::size_t const slash = native.rfind('/');
  if (slash == std::string_view::npos) return std::make_shared<NativePath const>(nullptr, std::string(native));
  std::string_view const folder = native.substr(0, slash);
  auto known = folders_.find(folder);
  if (known == folders_.end()) {
    auto text = std::make_shared<std::string const>(folder);
    known = folders_.emplace(std::string_view(*text), std::move(text)).first;
  }
  return std::make_shared<NativePath const>(known->second, std::string(native.substr(slash + 1)));
}

}  // namespace Korv::Xref
