#pragma once

// A native path held as its folder and its name, the folder's text shared
// by every path of that folder that one NativeFolders made. A project's
// drawings mostly lie in a few folders, and the loader keeps the native
// path of each drawing it read: the folder's text once, not once per
// drawing. The path's text is put together where it is asked for.
//
// A NativePath is a handle: copies share one block (the name's characters
// and the folder), freed with the last of them. Empty (null) when made by
// default.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host/export.h"

namespace Korv::Xref {

class KORV_HOST_API NativePath {
 public:
  NativePath() noexcept = default;
  NativePath(NativePath const& other) noexcept;
  NativePath(NativePath&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  NativePath& operator=(NativePath other) noexcept {
    std::swap(body_, other.body_);
    return *this;
  }
  ~NativePath();

  // Whether it holds a path.
  explicit operator bool() const noexcept { return body_ != nullptr; }
  // The path as it was given; empty for none.
  std::string Text() const;
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  bool operator==(std::string_view text) const noexcept;

 private:
  friend class NativeFolders;
  struct Body;
  explicit NativePath(Body* body) noexcept : body_(body) {}
  Body* body_ = nullptr;
};

// Makes native paths, one folder text per folder.
class KORV_HOST_API NativeFolders {
 public:
  NativePath Make(std::string_view native);

 private:
  // By the folder's text, which the key views.
  std::unordered_map<std::string_view, std::shared_ptr<std::string const>> folders_;
};

}  // namespace Korv::Xref
