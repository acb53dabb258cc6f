#include "xrefservice/references/xref_state.h"

#include <gtest/gtest.h>

#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Attachment::FileData;

class XrefStateTest : public KrxTesting::XrefProjectTest {};

TEST_F(XrefStateTest, NestedIsAttachedOnlyInsideOtherDrawings) {
  // host -> A -> C, and "D" whose block name differs from its file's.
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"D", L"other.dwg");
  Project().Drawing("a.dwg").Attach(L"C", L"lib\\c.dwg");
  Project().Drawing("lib/c.dwg");
  Project().Drawing("other.dwg");
  Project().Drawing("second.dwg");
  KrDbDatabase& host = Open("host.dwg");
  EXPECT_TRUE(ZdxUtil::Xref::IsNested(host, FileData(Project().Host("lib\\c.dwg"))));
  EXPECT_FALSE(ZdxUtil::Xref::IsNested(host, FileData(Project().Host("a.dwg"))));
  EXPECT_FALSE(ZdxUtil::Xref::IsNested(host, FileData(Project().Host("none.dwg"))));
  EXPECT_FALSE(ZdxUtil::Xref::IsNested(host, FileData(Project().Host("other.dwg"))))
      << "the match is by block name";

  // Not the working drawing any more: its own graph is asked.
  Open("second.dwg");
  EXPECT_TRUE(ZdxUtil::Xref::IsNested(host, FileData(L"c.dwg")));
  // From a.dwg's point of view C is first level.
  KrDbDatabase* const a = Loaded(Block(host, L"A"));
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(ZdxUtil::Xref::IsNested(*a, FileData(L"c.dwg")));
}

}  // namespace
