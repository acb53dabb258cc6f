#pragma once

// A native path held as its folder and its name, the folder's text shared
// by every path of that folder that one NativeFolders made. A project's
// drawings mostly lie in a few folders, and the loader keeps the native
// path of each drawing it read: the folder's text once, not once per
// drawing. The path's text is put together where it is asked for.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/export.h"

namespace Korv::Xref {

class KORV_HOST_API NativePath {
 public:
  // `folder` is null for a path without a '/' (all name).
  NativePath(std::shared_ptr<std::string const> folder, std::string name)
      : folder_(std::move(folder)), name_(std::move(name)) {}

  // The path as it was given.
  std::string Text() const;
  std::size_t size() const noexcept { return (folder_ != nullptr ? folder_->size() + 1 : 0) + name_.size(); }
  bool empty() const noexcept { return size() == 0; }
  bool operator==(std::string_view text) const noexcept;

 private:
  std::shared_ptr<std::string const> folder_;
  std::string name_;
};

// Makes native paths, one folder text per folder.
class KORV_HOST_API NativeFolders {
 public:
  std::shared_ptr<NativePath const> Make(std::string_view native);

 private:
  // By the folder's text, which the key views.
  std::unordered_map<std::string_view, std::shared_ptr<std::string const>> folders_;
};

}  // namespace Korv::Xref
