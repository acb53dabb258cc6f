// The loader's and the graph's flat tables, against a node-based map, with
// hashes that collide so that runs are long and wrap around the end of the
// table.

#include "host/xref/flat_index.h"

#include <cstdint>
#include <random>
#include <unordered_map>

#include <gtest/gtest.h>

namespace {

// A few home slots for many keys: long runs, most of them wrapping.
struct FewHomes {
  // Three hashes at most: after FlatIndex mixes them, a table of 16 slots has homes 0, 9 and 3 for
  // remainders 0, 1 and 2.
  std::size_t operator()(std::uint64_t key) const noexcept { return static_cast<std::size_t>(key % 3); }
};
struct OwnHash {
  std::size_t operator()(std::uint64_t key) const noexcept { return static_cast<std::size_t>(key); }
};

template <typename Hash>
void CheckAgainstAMap(unsigned seed, std::uint64_t keyRange, int steps) {
  Korv::Xref::FlatIndex<std::uint64_t, Hash> index;
  std::unordered_map<std::uint64_t, std::uint32_t> expected;
  std::mt19937_64 random(seed);
  for (int step = 0; step < steps; ++step) {
    // Starts at 1, because key 0 marks an empty slot and Place asserts against it.
    std::uint64_t const key = 1 + random() % keyRange;
    auto const value = static_cast<std::uint32_t>(step);
    if (random() % 3 == 0) {
      // Both sides report whether the key was new, and both keep the old value when it was not.
      EXPECT_EQ(index.Add(key, value), expected.emplace(key, value).second) << "step " << step;
    } else {
      index.Set(key, value);
      expected[key] = value;
    }
    ASSERT_EQ(index.size(), expected.size()) << "step " << step;
  }
  // Walks the whole range, so keys that were not drawn are looked up too and must end at an empty
  // slot.
  for (std::uint64_t key = 1; key <= keyRange; ++key) {
    auto const found = expected.find(key);
    std::uint32_t const want = found == expected.end() ? index.kNone : found->second;
    ASSERT_EQ(index.Find(key), want) << "key " << key;
  }
}

// Growth rehashes the entries: the 13th key takes a table from 16 slots to 32, since 13 * 5 = 65
// exceeds 16 * 4 = 64.
TEST(FlatIndex, AgreesWithAMapThroughGrowth) {
  CheckAgainstAMap<FewHomes>(1, 40, 2000);
  CheckAgainstAMap<FewHomes>(2, 300, 5000);
  CheckAgainstAMap<OwnHash>(3, 5000, 40000);
}

TEST(FlatIndex, TheEmptyKeyIsNeverFoundAndAClearedTableIsUsableAgain) {
  Korv::Xref::FlatIndex<std::uint64_t, OwnHash> index;
  EXPECT_EQ(index.Find(0), index.kNone);
  EXPECT_EQ(index.Find(7), index.kNone) << "an empty table";
  // Makes 128 slots, enough for 100 keys (500 against 512), so the loop below fills the table
  // without growing.
  index.Reserve(100);
  for (std::uint64_t key = 1; key <= 100; ++key) index.Set(key, static_cast<std::uint32_t>(key * 2));
  EXPECT_EQ(index.Find(0), index.kNone);
  EXPECT_EQ(index.Find(50), 100u);
  index.Set(50, 1);
  EXPECT_EQ(index.Find(50), 1u) << "a key set again takes the new index";
  EXPECT_FALSE(index.Add(50, 7));
  EXPECT_EQ(index.Find(50), 1u) << "a key added again keeps the index it has";
  EXPECT_EQ(index.size(), 100u);

  Korv::Xref::FlatIndex<std::uint64_t, OwnHash> copy;
  // Put in first so that CopyFrom has an entry to drop.
  copy.Set(500, 1);
  copy.CopyFrom(index);
  EXPECT_EQ(copy.Find(500), copy.kNone) << "a copy holds only what it copied";
  EXPECT_EQ(copy.Find(100), 200u);
  copy.Set(100, 5);
  EXPECT_EQ(index.Find(100), 200u) << "the copy is its own";

  auto moved = std::move(index);
  EXPECT_EQ(moved.Find(99), 198u);
  // Clear frees both arrays, so the Set below has to allocate afresh.
  moved.Clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.Find(99), moved.kNone);
  moved.Set(99, 3);
  EXPECT_EQ(moved.Find(99), 3u);
}

}  // namespace
