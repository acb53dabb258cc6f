/*
 * Checks path resolution on drawings laid out in a project folder and opened in the host, roughly
 * one group of resolution steps per test. Each fixture test first describes its drawings through
 * Project() and then calls Open, so the load state of the references is settled before a path is
 * asked for. Where the answer depends on that state, the test asserts the status first. The
 * closing table test needs no drawing and covers the classification of path strings.
 */
#include "xrefservice/references/xref_path.h"

#include <gtest/gtest.h>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Korv::Testing::AttachOptions;
using ZdxUtil::GetXrefPath;

class XrefPathTest : public KrxTesting::XrefProjectTest {
 protected:
  // The first form, on the record opened for the call.
  static std::wstring PathOf(KrDbDatabase const& host, KrDbObjectId id, std::wstring const* prefix,
                             bool savedPathsOnly = false) {
    // The guard is a local, so the record stays open until the path has been worked out from the
    // raw pointer.
    ZdxUtil::Detail::ScopedOpen<KrDbBlockTableRecord> const record(id, KrDb::kForRead, true);
    return GetXrefPath(host, record.get(), prefix, savedPathsOnly);
  }
};

TEST_F(XrefPathTest, SavedPathsResolveByTheirKind) {
  struct Case {
    const wchar_t* block;
    const wchar_t* saved;
    std::wstring withPrefix;     // prefix D:\work\ given
    std::wstring withDwgPrefix;  // none given: the drawing's folder
  };
  // Relative cases are built from this folder, while the drive-relative ones name Z: outright, so
  // the project folder has to lie on drive Z: for them to hold.
  std::wstring const folder = Project().Host();
  Case const cases[] = {
      {L"Relative", L"sub\\a.dwg", L"D:\\work\\sub\\a.dwg", folder + L"\\sub\\a.dwg"},
      {L"DriveRelative", L"\\proj\\a.dwg", L"D:\\proj\\a.dwg", L"Z:\\proj\\a.dwg"},
      {L"SlashDriveRelative", L"/proj/a.dwg", L"D:\\proj/a.dwg", L"Z:\\proj/a.dwg"},
      {L"Share", L"\\\\server\\share\\a.dwg", L"\\\\server\\share\\a.dwg", L"\\\\server\\share\\a.dwg"},
      {L"Rooted", L"Q:\\lib\\a.dwg", L"Q:\\lib\\a.dwg", L"Q:\\lib\\a.dwg"},
      {L"Url", L"https://example.org/lib/a.dwg", L"https://example.org/lib/a.dwg",
       L"https://example.org/lib/a.dwg"},
      // Climbing above the drive root leaves "\..\", reduced to "\".
      {L"AboveRoot", L"..\\..\\..\\a.dwg", L"D:\\a.dwg", L""},
  };
  auto& drawing = Project().Drawing("host.dwg");
  for (Case const& c : cases) drawing.Attach(c.block, c.saved);
  KrDbDatabase& host = Open("host.dwg");
  std::wstring const prefix = L"D:\\work\\";
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << Util::MakeNarrowString(c.block));
    KrDbObjectId const id = Block(host, c.block);
    // A resolved reference would answer with the path where it was found, and the saved path under
    // test would never be used.
    ASSERT_NE(StatusOf(id), KrDb::kResolved) << "none of these files exists";
    EXPECT_EQ(PathOf(host, id, &prefix), c.withPrefix);
    // An empty expectation skips the exact comparison: how far AboveRoot climbs here depends on
    // how deep the project folder lies.
    if (!c.withDwgPrefix.empty()) {
      EXPECT_EQ(GetXrefPath(host, id, false), c.withDwgPrefix);
    }
    EXPECT_EQ(GetXrefPath(host, id, false).find(L"\\..\\"), std::wstring::npos);
  }
}

TEST_F(XrefPathTest, TheLoadedReferencesFoundPathWinsOverItsSavedPath) {
  // Saved in a folder it is no longer in: the host finds it by name in the
  // drawing's folder.
  Project().Drawing("host.dwg").Attach(L"A", L"old\\a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbObjectId const a = Block(host, L"A");
  ASSERT_EQ(StatusOf(a), KrDb::kResolved);
  EXPECT_EQ(GetXrefPath(host, a, false), Project().Host("a.dwg"));
  std::wstring const prefix = Project().Host() + L"\\";
  EXPECT_EQ(PathOf(host, a, &prefix), Project().Host("a.dwg")) << "the prefix does not matter then";
  // Nothing is looked up on disk: old\a.dwg is joined to the prefix although no file is there.
  EXPECT_EQ(PathOf(host, a, &prefix, true), Project().Host("old\\a.dwg")) << "saved paths only";
}

TEST_F(XrefPathTest, ANestedRecordTakesTheHostDrawingsRecordOfItsName) {
  // a.dwg's C names a file that is not there; the host drawing's own C
  // is loaded from lib\c.dwg.
  Project().Drawing("host.dwg").Attach(L"A", L"sub\\a.dwg").Attach(L"C", L"lib\\c.dwg");
  Project().Drawing("sub/a.dwg").Attach(L"C", L"nowhere\\c.dwg");
  Project().Drawing("lib/c.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbDatabase* const a = Loaded(Block(host, L"A"));
  ASSERT_NE(a, nullptr);
  // The record is looked up in a.dwg's database but resolved against the host drawing below, which
  // is what makes it a nested one.
  KrDbObjectId const nested = Block(*a, L"C");
  ASSERT_EQ(StatusOf(nested), KrDb::kFileNotFound);
  EXPECT_EQ(GetXrefPath(host, nested, false), Project().Host("lib\\c.dwg"));

  // Not loaded: with no prefix the host record's saved path is resolved
  // (against DWGPREFIX); with a prefix the nested record's own.
  Project().Remove("lib");
  // Removing the folder does not change what the host has already loaded; the reload makes it
  // notice that the file is gone.
  ASSERT_EQ(ZdxUtil::Xref::Reload(Block(host, L"C")), Korv::eOk);
  ASSERT_EQ(StatusOf(Block(host, L"C")), KrDb::kFileNotFound);
  // The text equals the one expected before the removal, but nothing is loaded now, so it can no
  // longer be a found path.
  EXPECT_EQ(GetXrefPath(host, nested, false), Project().Host("lib\\c.dwg"));
  std::wstring const prefix = L"D:\\work\\";
  EXPECT_EQ(PathOf(host, nested, &prefix), L"D:\\work\\nowhere\\c.dwg");
}

TEST_F(XrefPathTest, RecordsThatCannotBeOpenedGiveAnEmptyPath) {
  Project().Drawing("host.dwg").Attach(L"Gone", L"gone.dwg", AttachOptions{.erased = true});
  KrDbDatabase& host = Open("host.dwg");
  KrDbObjectId const gone = Block(host, L"Gone");
  // A null id would also give an empty path, and the next check would then pass without testing an
  // erased record.
  ASSERT_FALSE(gone.isNull());
  EXPECT_EQ(GetXrefPath(host, gone, false), L"");
  EXPECT_EQ(GetXrefPath(host, gone, true), Project().Host("gone.dwg"));
  EXPECT_EQ(GetXrefPath(host, KrDbObjectId(), true), L"");
  EXPECT_EQ(GetXrefPath(host, static_cast<KrDbBlockTableRecord const*>(nullptr), nullptr, false), L"");
}

TEST_F(XrefPathTest, DatabasePaths) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  EXPECT_EQ(ZdxUtil::GetDatabasePath(host), Project().Host("host.dwg"));
  EXPECT_EQ(krdb::OriginalXrefFullPathFor(*Loaded(Block(host, L"A"))), Project().Host("a.dwg"));
  KrDbDatabase const unsaved;
  EXPECT_EQ(ZdxUtil::GetDatabasePath(unsaved), L"");
  EXPECT_EQ(krdb::OriginalXrefFullPathFor(unsaved), L"");
}

TEST(PathKind, UrlsAndRootedPathsAreAbsolute) {
  struct Case {
    const wchar_t* path;
    bool url;
    bool absolute;
  };
  // A leading separator or a drive letter is enough to count as absolute. That includes \a.dwg,
  // which names no drive, and C:a.dwg, which Windows takes relative to the current folder of drive
  // C:, so a true answer does not mean the path is complete.
  for (Case const& c : {Case{L"https://h/a.dwg", true, true}, Case{L"C:\\a.dwg", false, true},
                        Case{L"\\\\s\\share\\a.dwg", false, true}, Case{L"\\a.dwg", false, true},
                        Case{L"a.dwg", false, false}, Case{L"C:a.dwg", false, true}, Case{L"", false, false}}) {
    EXPECT_EQ(ZdxUtil::IsPathURL(c.path), c.url) << Util::MakeNarrowString(c.path);
    EXPECT_EQ(ZdxUtil::IsPathAbsolute(c.path), c.absolute) << Util::MakeNarrowString(c.path);
  }
}

}  // namespace
