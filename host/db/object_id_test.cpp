/*
 * Checks ids as plain numbers: none is issued by the id table or looked up in it, so no object or
 * database is needed.
 */
#include "host/db/object_id.h"

#include <cstdint>
#include <unordered_set>

#include <gtest/gtest.h>

namespace {

TEST(KrDbObjectIdTest, NullValueAndOrderAsUnsigned64) {
  EXPECT_TRUE(KrDbObjectId().isNull());
  EXPECT_TRUE(KrDbObjectId::kNull.isNull());
  EXPECT_EQ(KrDbObjectId::fromValue(0), KrDbObjectId::kNull);

  KrDbObjectId id = KrDbObjectId::fromValue(0x8000000000000001ull);
  EXPECT_FALSE(id.isNull());
  EXPECT_EQ(id.value(), 0x8000000000000001ull);
  // The top bit makes it large, not negative.
  EXPECT_LT(KrDbObjectId::fromValue(1), id);
  EXPECT_LT(KrDbObjectId::kNull, KrDbObjectId::fromValue(1));
  EXPECT_NE(id, KrDbObjectId::fromValue(1));

  // Two ids built separately from one value must collapse into one element, which needs std::hash
  // and operator== to agree.
  std::unordered_set<KrDbObjectId> set{id, KrDbObjectId::fromValue(0x8000000000000001ull)};
  EXPECT_EQ(set.size(), 1u);

  id.setNull();
  EXPECT_TRUE(id.isNull());
}

}  // namespace
