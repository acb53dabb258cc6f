#pragma once

// A table from a key to a 32-bit index into its owner's array, kept flat:
// one array of keys and one of indices, open addressing with linear
// probing. The loader and the graph keep one entry per drawing of a
// project; a node-based hash map costs an allocation and a cache miss per
// entry to build, to look up and to free, where this costs a slot of the
// key's size plus four bytes and is freed at once.
//
// The key's default value (a null pointer, a zero id) marks an empty slot
// and is never stored. Filled to four fifths at most: the keys' hashes
// spread them evenly, so runs stay short. Not thread-safe.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Korv::Xref {

// Hashes for the keys the tables hold; FlatIndex mixes them itself.
struct IdentityHash {
  std::size_t operator()(std::uint64_t value) const noexcept { return static_cast<std::size_t>(value); }
};
struct PointerHash {
  std::size_t operator()(void const* pointer) const noexcept {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(pointer) >> 4);
  }
};

template <typename Key, typename Hash>
class FlatIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  FlatIndex() = default;
  FlatIndex(FlatIndex&& other) noexcept { Swap(other); }
  FlatIndex& operator=(FlatIndex&& other) noexcept {
    FlatIndex moved(std::move(other));
    Swap(moved);
    return *this;
  }
  FlatIndex(FlatIndex const&) = delete;
  FlatIndex& operator=(FlatIndex const&) = delete;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // kNone when the key is not there.
  std::uint32_t Find(Key const& key) const noexcept {
    if (size_ == 0 || key == Key{}) return kNone;
    for (std::size_t slot = Home(key);; slot = (slot + 1) & mask_) {
      if (keys_[slot] == key) return indices_[slot];
      if (keys_[slot] == Key{}) return kNone;
    }
  }
  bool Contains(Key const& key) const noexcept { return Find(key) != kNone; }

  // Adds the key, or gives it the new index when it is there.
  void Set(Key const& key, std::uint32_t index) { indices_[Place(key)] = index; }
  // Adds the key unless it is there (the index it has stays); true when
  // added.
  bool Add(Key const& key, std::uint32_t index) {
    std::size_t const before = size_;
    std::size_t const slot = Place(key);
    if (size_ == before) return false;
    indices_[slot] = index;
    return true;
  }

  void Clear() noexcept {
    keys_.reset();
    indices_.reset();
    mask_ = 0;
    size_ = 0;
  }

  // Room for `count` keys without growing.
  void Reserve(std::size_t count) {
    if (count * 5 > capacity() * 4) Grow(count);
  }

  // Makes this table a copy of `other` (the same keys to the same indices).
  void CopyFrom(FlatIndex const& other) {
    if (&other == this) return;
    Clear();
    std::size_t const capacity = other.capacity();
    if (capacity == 0) return;
    keys_ = std::make_unique_for_overwrite<Key[]>(capacity);
    indices_ = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
    std::copy(other.keys_.get(), other.keys_.get() + capacity, keys_.get());
    std::copy(other.indices_.get(), other.indices_.get() + capacity, indices_.get());
    mask_ = other.mask_;
    shift_ = other.shift_;
    size_ = other.size_;
  }

 private:
  // The slot of the key, added (with no index yet) when it is not there.
  std::size_t Place(Key const& key) {
    assert(key != Key{});
    if ((size_ + 1) * 5 > capacity() * 4) Grow(size_ + 1);
    std::size_t slot = Home(key);
    while (keys_[slot] != Key{} && !(keys_[slot] == key)) slot = (slot + 1) & mask_;
    if (keys_[slot] == Key{}) {
      keys_[slot] = key;
      ++size_;
    }
    return slot;
  }

  std::size_t capacity() const noexcept { return keys_ ? mask_ + 1 : 0; }

  std::size_t Home(Key const& key) const noexcept {
    // The high bits of a multiplicative hash: good for keys that differ in
    // their low or middle bits only (ids, pointers, inode numbers).
    std::uint64_t const mixed = static_cast<std::uint64_t>(Hash()(key)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(mixed >> shift_) & mask_;
  }

  void Grow(std::size_t count) {
    std::size_t capacity = 16;
    while (count * 5 > capacity * 4) capacity *= 2;
    std::size_t const oldCapacity = this->capacity();
    std::unique_ptr<Key[]> oldKeys = std::move(keys_);
    std::unique_ptr<std::uint32_t[]> oldIndices = std::move(indices_);
    keys_ = std::make_unique<Key[]>(capacity);
    indices_ = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    size_ = 0;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      if (oldKeys[i] != Key{}) Set(oldKeys[i], oldIndices[i]);
    }
  }

  void Swap(FlatIndex& other) noexcept {
    std::swap(keys_, other.keys_);
    std::swap(indices_, other.indices_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
    std::swap(size_, other.size_);
  }

  std::unique_ptr<Key[]> keys_;
  std::unique_ptr<std::uint32_t[]> indices_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace Korv::Xref
