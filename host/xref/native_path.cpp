/*
 * NativeFolders::Make splits a path at its last slash, looks up or adds the shared folder text,
 * and puts the name in a counted block. NativePath handles count their holders there, and size,
 * Text and comparison work from the two parts.
 */
#include "host/xref/native_path.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace Korv::Xref {

// The name's characters follow the block: one allocation per path.
struct NativePath::Body {
  // Starts at one for the handle that Make's result goes into, which therefore adds nothing.
  std::atomic<std::uint32_t> holders{1};
  std::uint32_t nameSize = 0;
  std::shared_ptr<std::string const> folder;  // null for a path without a '/'

  char* characters() noexcept { return reinterpret_cast<char*>(this + 1); }
  std::string_view name() const noexcept { return {reinterpret_cast<char const*>(this + 1), nameSize}; }

  static Body* Make(std::shared_ptr<std::string const> folder, std::string_view name) {
    void* const memory = ::operator new(sizeof(Body) + name.size());
    auto* const body = ::new (memory) Body;
    body->nameSize = static_cast<std::uint32_t>(name.size());
    body->folder = std::move(folder);
    if (!name.empty()) std::memcpy(body->characters(), name.data(), name.size());
    return body;
  }
  static void Free(Body* body) noexcept {
    // The block came from raw operator new, so the destructor is run by hand; it lets go of the
    // folder text.
    body->~Body();
    ::operator delete(body);
  }
};

NativePath::NativePath(NativePath const& other) noexcept : body_(other.body_) {
  if (body_ != nullptr) body_->holders.fetch_add(1, std::memory_order_relaxed);
}

NativePath::~NativePath() {
  // The release and acquire order makes the other holders' use of the block finish before the last
  // one frees it.
  if (body_ != nullptr && body_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) Body::Free(body_);
}

std::size_t NativePath::size() const noexcept {
  if (body_ == nullptr) return 0;
  // The extra one is the slash, kept in neither part: "/srv/plans/a.dwg" is 10 + 1 + 5 = 16.
  return (body_->folder != nullptr ? body_->folder->size() + 1 : 0) + body_->nameSize;
}

std::string NativePath::Text() const {
  if (body_ == nullptr) return {};
  std::string text;
  text.reserve(size());
  if (body_->folder != nullptr) text.append(*body_->folder).append(1, '/');
  text.append(body_->name());
  return text;
}

bool NativePath::operator==(std::string_view text) const noexcept {
  if (text.size() != size()) return false;
  if (body_ == nullptr) return true;
  std::string_view rest = text;
  if (body_->folder != nullptr) {
    std::string const& folder = *body_->folder;
    // The sizes are equal, so once the folder matches, the text is at least one character longer
    // and the index is in range.
    if (rest.substr(0, folder.size()) != folder || rest[folder.size()] != '/') return false;
    rest.remove_prefix(folder.size() + 1);
  }
  return rest == body_->name();
}

NativePath NativeFolders::Make(std::string_view native) {
  // "/a.dwg" gives an empty folder text, not a null one, which is how Text knows to put the slash
  // back.
  std::size_t const slash = native.rfind('/');
  if (slash == std::string_view::npos) return NativePath(NativePath::Body::Make(nullptr, native));
  std::string_view const folder = native.substr(0, slash);
  auto known = folders_.find(folder);
  if (known == folders_.end()) {
    auto text = std::make_shared<std::string const>(folder);
    // The key views characters owned by the shared string, which stay put when the pointer moves
    // into the map.
    known = folders_.emplace(std::string_view(*text), std::move(text)).first;
  }
  return NativePath(NativePath::Body::Make(known->second, native.substr(slash + 1)));
}

}  // namespace Korv::Xref
