/*
 * Exercises the in-memory filer from both sides: a full round trip of values with a rewind, and a
 * sequence of failing reads on a filer holding a single item. The second test is one continuous
 * story, in which each step depends on the position and status left by the steps before it.
 */
#include "host/db/dwg_filer.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using Kind = KrDbMemoryFiler::ItemKind;

TEST(KrDbMemoryFilerTest, ReadsBackEveryKindInOrder) {
  for (KrDb::FilerType type : {KrDb::kFileFiler, KrDb::kCopyFiler, KrDb::kUndoFiler}) {
    KrDbMemoryFiler filer(type);
    EXPECT_EQ(filer.filerType(), type);
    // Each hex escape ends at the first character that is not a hex digit, here "t" and ".", so
    // both give the single character 0xE9.
    ASSERT_EQ(filer.writeWideString(L"C:\\a\\\x00E9t\x00E9.dwg"), Korv::eOk);
    ASSERT_EQ(filer.writeBool(true), Korv::eOk);
    // The extreme values here and below would change if an item were narrowed or its sign
    // reinterpreted; 0xFFFFFFFF, for instance, would turn into -1 as a signed value.
    ASSERT_EQ(filer.writeInt16(std::numeric_limits<std::int16_t>::min()), Korv::eOk);
    ASSERT_EQ(filer.writeInt32(-7), Korv::eOk);
    ASSERT_EQ(filer.writeUInt32(0xFFFFFFFFu), Korv::eOk);
    ASSERT_EQ(filer.writeInt64(std::numeric_limits<std::int64_t>::max()), Korv::eOk);
    ASSERT_EQ(filer.writeDouble(-0.125), Korv::eOk);
    ASSERT_EQ(filer.writeWideString(L""), Korv::eOk);

    Kind const kinds[] = {Kind::kWideString, Kind::kBool,   Kind::kInt16,  Kind::kInt32,
                          Kind::kUInt32,     Kind::kInt64,  Kind::kDouble, Kind::kWideString};
    // This has to be an ASSERT: itemKind() throws for an index past the end, so the loop must not
    // run on a short list.
    ASSERT_EQ(filer.itemCount(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
      EXPECT_EQ(filer.itemKind(i), kinds[i]) << i;
    }

    std::wstring text;
    bool flag = false;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    double real = 0;
    // The start value differs from the empty string that was written, so a read that stored
    // nothing would show.
    std::wstring empty = L"not read";
    EXPECT_EQ(filer.readWideString(&text), Korv::eOk);
    EXPECT_EQ(filer.readBool(&flag), Korv::eOk);
    EXPECT_EQ(filer.readInt16(&i16), Korv::eOk);
    EXPECT_EQ(filer.readInt32(&i32), Korv::eOk);
    EXPECT_EQ(filer.readUInt32(&u32), Korv::eOk);
    EXPECT_EQ(filer.readInt64(&i64), Korv::eOk);
    EXPECT_EQ(filer.readDouble(&real), Korv::eOk);
    EXPECT_EQ(filer.readWideString(&empty), Korv::eOk);
    EXPECT_EQ(text, L"C:\\a\\\x00E9t\x00E9.dwg");
    EXPECT_TRUE(flag);
    EXPECT_EQ(i16, std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(i64, std::numeric_limits<std::int64_t>::max());
    // -0.125 is exact in binary, so plain equality is enough.
    EXPECT_EQ(real, -0.125);
    EXPECT_EQ(empty, L"");
    EXPECT_EQ(filer.itemsLeft(), 0u);
    EXPECT_EQ(filer.filerStatus(), Korv::eOk);

    // Rewinding reads the same items again.
    filer.rewind();
    EXPECT_EQ(filer.itemsLeft(), filer.itemCount());
    // Clearing the text first makes sure the comparison sees the second read and not the leftover
    // of the first.
    text.clear();
    EXPECT_EQ(filer.readWideString(&text), Korv::eOk);
    EXPECT_EQ(text, L"C:\\a\\\x00E9t\x00E9.dwg");
  }
}

TEST(KrDbMemoryFilerTest, FailedReadsLeaveValueAndPositionAndKeepTheFirstFailure) {
  KrDbMemoryFiler filer(KrDb::kUndoFiler);
  filer.writeUInt32(42);

  // The same width of another kind is another kind.
  std::int32_t wrong = 5;
  EXPECT_EQ(filer.readInt32(&wrong), Korv::eFilerWrongItemKind);
  EXPECT_EQ(wrong, 5);
  EXPECT_EQ(filer.filerStatus(), Korv::eFilerWrongItemKind);
  EXPECT_EQ(filer.itemsLeft(), 1u);

  // The item at the position would match, so the null pointer alone causes this failure, and the
  // item stays unread.
  EXPECT_EQ(filer.readUInt32(nullptr), Korv::eInvalidInput);
  EXPECT_EQ(filer.itemsLeft(), 1u);

  // The item is still there to be read as what it is.
  std::uint32_t right = 0;
  EXPECT_EQ(filer.readUInt32(&right), Korv::eOk);
  EXPECT_EQ(right, 42u);

  std::uint32_t past = 9;
  // The successful read above consumed the only item, so the position is now 1 of 1 and even the
  // right kind finds nothing.
  EXPECT_EQ(filer.readUInt32(&past), Korv::eFilerEndOfData);
  EXPECT_EQ(past, 9u);
  // The first failure sticks; success and eOk do not clear it.
  EXPECT_EQ(filer.filerStatus(), Korv::eFilerWrongItemKind);
  filer.setFilerStatus(Korv::eOk);
  EXPECT_EQ(filer.filerStatus(), Korv::eFilerWrongItemKind);

  // Without the reset, the end-of-data failure below would stay hidden behind the earlier
  // wrong-kind one.
  filer.resetFilerStatus();
  EXPECT_EQ(filer.filerStatus(), Korv::eOk);
  std::wstring text = L"kept";
  EXPECT_EQ(filer.readWideString(&text), Korv::eFilerEndOfData);
  EXPECT_EQ(text, L"kept");
  EXPECT_EQ(filer.filerStatus(), Korv::eFilerEndOfData);

  // With one item, index 1 is the first invalid index, which tests the boundary itself.
  EXPECT_THROW(static_cast<void>(filer.itemKind(1)), std::out_of_range);
}

}  // namespace
