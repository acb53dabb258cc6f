/*
 * Checks which references are really read again from disk by each form of reload, and what status
 * comes back. The fixture opens a drawing and then changes the attached files behind the host's
 * back, so a changed reference proves that its file was read again. Each test therefore checks
 * both the returned status and which of the three references changed, including those that had to
 * stay as they were.
 */
#include "xrefservice/references/xref_reload.h"

#include <vector>

#include <gtest/gtest.h>

#include "host/app/document_manager.h"
#include "host/xref/xref_settings.h"
#include "xrefservice/hostutil/command_sending.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/references/xref_state.h"

namespace {

using Attachment::FileData;

// host.dwg attaches A, B and C. After the open each of their files gains
// an attachment "N": a reference that was reloaded shows it, one that was
// not does not.
class XrefReloadTest : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg").Attach(L"C", L"c.dwg");
    for (auto const* name : {"a.dwg", "b.dwg", "c.dwg", "n.dwg"}) Project().Drawing(name);
    host_ = &Open("host.dwg");
    // This has to follow the open: had the files held N from the start, every reference would show
    // it without any reload.
    for (auto const* name : {"a.dwg", "b.dwg", "c.dwg"}) Project().Drawing(name).Attach(L"N", L"n.dwg");
    Project().Write();
  }
  KrDbObjectId Id(const wchar_t* name) const { return Block(*host_, name); }
  // The loaded database is looked up anew on each call, not kept across a reload. A reference with
  // nothing loaded counts as not reloaded.
  bool Reloaded(const wchar_t* name) const {
    KrDbDatabase const* const loaded = Loaded(Id(name));
    return loaded != nullptr && !Block(*loaded, L"N").isNull();
  }
  KrDbDatabase* host_ = nullptr;
};

TEST_F(XrefReloadTest, AListWithStatusesReloadsEveryRecordPastAFailingOne) {
  // Model space is a block table record but no reference, so its id can be opened and is still
  // refused. It stands in the middle to have a good record on either side.
  std::vector<FileData> const records{FileData(Id(L"A")), FileData(host_->modelSpaceId()), FileData(Id(L"C"))};
  // Five stale entries for three records show that old contents do not survive the call.
  std::vector<Korv::ErrorStatus> statuses{Korv::eOk, Korv::eOk, Korv::eOk, Korv::eOk, Korv::eOk};
  EXPECT_EQ(ZdxUtil::Xref::ReloadAll(records, statuses), Korv::Xref::eXrefNotAReference);
  EXPECT_EQ(statuses, (std::vector<Korv::ErrorStatus>{Korv::eOk, Korv::Xref::eXrefNotAReference, Korv::eOk}));
  EXPECT_TRUE(Reloaded(L"A"));
  EXPECT_FALSE(Reloaded(L"B")) << "not in the list";
  EXPECT_TRUE(Reloaded(L"C")) << "reloaded after the failure";
}

TEST_F(XrefReloadTest, AListWithoutStatusesIsOneHostCall) {
  // The host refuses the whole list for its null id: nothing is reloaded.
  std::vector<FileData> const records{FileData(Id(L"A")), FileData(KrDbObjectId()), FileData(Id(L"C"))};
  EXPECT_EQ(ZdxUtil::Xref::ReloadAll(records), Korv::eNullObjectId);
  EXPECT_FALSE(Reloaded(L"A"));
  // The same two ids without the null one go through, so the null id alone caused the refusal.
  EXPECT_EQ(ZdxUtil::Xref::ReloadAll({FileData(Id(L"A")), FileData(Id(L"C"))}), Korv::eOk);
  EXPECT_TRUE(Reloaded(L"A"));
  EXPECT_FALSE(Reloaded(L"B"));
  EXPECT_TRUE(Reloaded(L"C"));
}

TEST_F(XrefReloadTest, ARecordWithoutIdIsReloadedByTheBlockOfItsFile) {
  // A record built from a path has a null id, which sends the reload through the block name.
  EXPECT_EQ(ZdxUtil::Xref::Reload(*host_, FileData(Project().Host("b.dwg"))), Korv::eOk);
  EXPECT_TRUE(Reloaded(L"B"));
  EXPECT_FALSE(Reloaded(L"A"));
  EXPECT_EQ(ZdxUtil::Xref::Reload(*host_, FileData(Project().Host("none.dwg"))), Korv::Xref::eXrefNameNotFound)
      << "no block: the empty name goes to the host";
  EXPECT_EQ(ZdxUtil::Xref::Reload(*host_, FileData(Id(L"A"))), Korv::eOk);
  EXPECT_TRUE(Reloaded(L"A"));
}

TEST_F(XrefReloadTest, UnloadByFileAndReloadById) {
  FileData const byPath(Project().Host("a.dwg"));
  EXPECT_EQ(ZdxUtil::Xref::Unload(*host_, byPath), Korv::eOk);
  EXPECT_TRUE(ZdxUtil::Xref::IsUnloaded(FileData(Id(L"A"))));
  EXPECT_FALSE(ZdxUtil::Xref::IsUnloaded(byPath)) << "the id decides, and this record has none";
  EXPECT_FALSE(ZdxUtil::Xref::IsUnloaded(FileData(Id(L"B"))));
  EXPECT_EQ(ZdxUtil::Xref::Unload(*host_, FileData(Project().Host("none.dwg"))), Korv::Xref::eXrefNameNotFound);

  // The block table record outlives the unload, so its id can still bring the reference back.
  EXPECT_EQ(ZdxUtil::Xref::Reload(Id(L"A")), Korv::eOk);
  EXPECT_EQ(StatusOf(Id(L"A")), KrDb::kResolved);
  EXPECT_TRUE(Reloaded(L"A"));
  EXPECT_FALSE(ZdxUtil::Xref::IsUnloaded(FileData(Id(L"A"))));
  EXPECT_EQ(ZdxUtil::Xref::Reload(KrDbObjectId()), Korv::eNullObjectId);
}

// The module also has the host's own command reload a reference, sent in
// the language-independent spelling of the command and of its option.
TEST_F(XrefReloadTest, TheReloadCommandTheModuleSendsReloadsTheReference) {
  KrxUtil::sendLispCommand(*krDocManagerPtr()->curDocument(), L"_.XREF", L"_Reload", L"B", KrxUtil::endarg);
  // Lets the host work through the sent command before the checks look at its effect.
  HostSession().RunIdle();
  EXPECT_TRUE(Reloaded(L"B"));
  EXPECT_FALSE(Reloaded(L"A"));
}

}  // namespace
