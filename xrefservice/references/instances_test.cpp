#include "xrefservice/references/instances.h"

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Korv::Testing::AttachOptions;
using ZdxUtil::BlockTableRecord::Instances;

class InstancesTest : public KrxTesting::XrefProjectTest {
 protected:
  // Erases the first block reference that inserts `block` in model space,
  // as the user's ERASE would.
  static void EraseOneInstance(KrDbObjectId block) {
    KrDbObjectIdArray references;
    {
      ZdxUtil::Detail::ScopedOpen<KrDbBlockTableRecord> const record(block, KrDb::kForRead);
      ASSERT_TRUE(record);
      ASSERT_EQ(record->getBlockReferenceIds(references), Korv::eOk);
    }
    ASSERT_FALSE(references.empty());
    ZdxUtil::Detail::ScopedOpen<KrDbBlockReference> const reference(references.front(), KrDb::kForWrite);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->erase(), Korv::eOk);
  }
};

TEST_F(InstancesTest, CountsInsertionsOwnersAndErasedOnes) {
  // Twice in model space, once inside a block whose definition is erased.
  Project().Drawing("host.dwg").Attach(
      L"A", L"a.dwg", AttachOptions{.instances = 2, .heldInstances = 1, .holderErased = true});
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbObjectId const a = Block(host, L"A");
  std::int32_t elsewhere = -1;
  EXPECT_EQ(Instances(a, host, elsewhere, false, false), 3);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(Instances(a, host, elsewhere, false, true), 2) << "the erased holder's insertion does not count";

  EraseOneInstance(a);
  EXPECT_EQ(Instances(a, host, elsewhere, false, true), 1);
  EXPECT_EQ(Instances(a, host, elsewhere, true, true), 2) << "erased insertions of the drawing count";
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(InstancesTest, CountsByBlockNameInTheDatabaseAsked) {
  // The host drawing and a.dwg both attach c.dwg as "C": a record of one
  // database counts the insertions of the other's same-named reference.
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"C", L"c.dwg", AttachOptions{.instances = 1});
  Project().Drawing("a.dwg").Attach(L"C", L"c.dwg", AttachOptions{.instances = 3});
  Project().Drawing("c.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbDatabase* const a = Loaded(Block(host, L"A"));
  ASSERT_NE(a, nullptr);
  std::int32_t elsewhere = -1;
  EXPECT_EQ(Instances(Block(host, L"C"), *a, elsewhere, false, true), 3);
  EXPECT_EQ(Instances(Block(*a, L"C"), host, elsewhere, false, true), 1);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(Instances(Block(host, L"A"), *a, elsewhere, false, false), 0) << "a.dwg has no reference named A";
  EXPECT_EQ(Instances(KrDbObjectId(), host, elsewhere, true, true), 0) << "no record, no name";
}

}  // namespace
