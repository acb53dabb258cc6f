// The document and file state queries, against a host whose documents are
// really opened, changed, locked and edited.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor_functions.h"
#include "host/app/long_transaction.h"
#include "host/app/result_buffer.h"
#include "host/db/host_application_services.h"
#include "host/util/path.h"
#include "host/util/strings.h"
#include "host/xref/xref_settings.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/state/doc_manager_adapter.h"
#include "xrefservice/state/document_queries.h"
#include "xrefservice/state/reference_files.h"

namespace {

using Util::AbsoluteFilePath;

class StateTest : public KrxTesting::XrefProjectTest {
 protected:
  std::vector<std::wstring> ModulePath() const override { return {KrxTesting::HostFolder(KORV_XOPEN_DIR)}; }

  // Dereferences without a test, so the database must belong to an open document; the detached
  // database below is looked up through GetDocFromDb instead.
  KrApDocument& Document(KrDbDatabase const& database) { return *krDocManagerPtr()->document(&database); }

  // Whether another opener of the file can take an exclusive lock on it.
  bool OthersCanLock(std::string const& relative) {
    // flock ties a lock to the open file description, so this separate open competes with a lock
    // held through another descriptor even within one process. A file that cannot be opened counts
    // as not lockable, so a false answer means something only when the file exists.
    int const fd = ::open(Project().Native(relative).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes a held lock answer at once instead of blocking the test. A lock won here goes
    // with the close, so the probe leaves nothing locked behind.
    bool const locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
  }
};

TEST_F(StateTest, OpenDocumentsAnswerReadOnlyAndSavedWithoutMovingTheCurrentOne) {
  Project().Drawing("a.dwg");
  Project().Drawing("b.dwg");
  KrDbDatabase& a = Open("a.dwg");
  KrDbDatabase& b = Open("b.dwg");
  KrApDocument* second = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(Project().Host("a.dwg").c_str(), second), Korv::eOk);
  ASSERT_TRUE(second->isReadOnly()) << "a drawing open already opens read-only";
  // Makes b current before the queries about a, so that the check of curDocument further down can
  // show that they did not switch documents.
  ASSERT_EQ(krDocManagerPtr()->setCurDocument(&Document(b)), Korv::eOk);

  Attachment::FileData const missing(AbsoluteFilePath(Project().Host("none.dwg")));
  // Both start as true, the opposite of what a query that wrote a default false would leave.
  bool readOnly = true;
  bool saved = true;
  EXPECT_FALSE(KrxUtil::FileIsOpenInGUIReadOnly(missing, readOnly));
  EXPECT_FALSE(KrxUtil::FileIsOpenInGUISaved(missing, saved));
  EXPECT_TRUE(readOnly && saved) << "left as the caller set them";

  // The path in another case names the same file; the first document wins.
  std::wstring upper = Project().Host("a.dwg");
  // Only the last five characters, the file name, change case; the folder stays as it was.
  upper.replace(upper.size() - 5, 5, L"A.DWG");
  // The second document of a.dwg is read-only, so the false expected here can only come from the
  // first.
  ASSERT_TRUE(KrxUtil::FileIsOpenInGUIReadOnly(Attachment::FileData(AbsoluteFilePath(upper)), readOnly));
  EXPECT_FALSE(readOnly);

  EXPECT_TRUE(KrxUtil::FileIsOpenInGUISaved(AbsoluteFilePath(Project().Host("a.dwg")), saved));
  EXPECT_TRUE(saved);
  // The bit 32 alone leaves the drawing saved; in the next step 1 | 32 = 33 does not, because of
  // the bit 1.
  a.setDbmod(32);
  EXPECT_TRUE(KrxUtil::FileIsOpenInGUISaved(AbsoluteFilePath(Project().Host("a.dwg")), saved));
  EXPECT_TRUE(saved) << "a change of the view alone is no change";
  a.setDbmod(1 | 32);
  EXPECT_TRUE(KrxUtil::FileIsOpenInGUISaved(AbsoluteFilePath(Project().Host("a.dwg")), saved));
  EXPECT_FALSE(saved);
  EXPECT_EQ(krDocManagerPtr()->curDocument(), &Document(b));
  EXPECT_FALSE(KrxUtil::isDocModified()) << "b is current and unchanged";

  // The same rule on plain numbers: 0 and 32 are unmodified, while 1, 33 and 4 each have a bit
  // other than 32.
  for (auto const& [dbmod, modified] : std::vector<std::pair<short, bool>>{{0, false}, {32, false}, {1, true}, {33, true}, {4, true}}) {
    EXPECT_EQ(KrxUtil::isDocModified(dbmod), modified) << dbmod;
  }
  EXPECT_EQ(&KrxUtil::GetDocFromDb(a), &Document(a));
  // A database without a document separates the two overloads: the pointer form can answer null,
  // the reference form has to return some document.
  KrDbDatabase const detached(false, true);
  EXPECT_EQ(KrxUtil::GetDocFromDb(&detached), nullptr);
  EXPECT_EQ(&KrxUtil::GetDocFromDb(detached), &Document(b)) << "else the current document";

  std::vector<KrApDocument*> walked;
  krap::DocManagerAdapter const documents(*krDocManagerPtr());
  for (KrApDocument* document : documents) walked.push_back(document);
  EXPECT_EQ(walked, krDocManagerPtr()->documents());
  auto at = documents.begin();
  // Five steps are more than the three documents opened above.
  at.advance(5);
  EXPECT_TRUE(at == documents.end()) << "advance stops at the end";
}

TEST_F(StateTest, TitledFollowsTheFirstSave) {
  KrApDocument* untitled = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(untitled), Korv::eOk);
  // isDocTitled takes no document, so its answer follows the current one: first the new drawing,
  // later the one opened from a file.
  EXPECT_FALSE(KrxUtil::isDocTitled());
  // Starts as true so that the false expected below must have been written by the call.
  bool remote = true;
  EXPECT_EQ(KrxUtil::GetDrawingFileDirectory(untitled, remote), L"");
  EXPECT_FALSE(remote);
  Project().Drawing("a.dwg");
  Open("a.dwg");
  EXPECT_TRUE(KrxUtil::isDocTitled());
}

TEST_F(StateTest, DrawingFolderOfLocalRemoteAndAutomaticSaveFiles) {
  Project().Drawing("site/a.dwg");
  Project().Drawing("auto/a_1_2_3.sv$");
  KrApDocument& local = Document(Open("site/a.dwg"));
  bool remote = true;
  EXPECT_EQ(KrxUtil::GetDrawingFileDirectory(&local, remote), Project().Host("site"));
  EXPECT_FALSE(remote);

  // The document and its local file name stay the same; only the host's record of where the file
  // came from changes. The folder now comes from that remote name and keeps its trailing slash.
  krdbHostApplicationServices()->setRemoteFile(local.fileName(), L"https://files.example/p/site/a.dwg");
  EXPECT_EQ(KrxUtil::GetDrawingFileDirectory(&local, remote), L"https://files.example/p/site/");
  EXPECT_TRUE(remote);

  // For an automatic save file the expected folder is the document prefix the host reports,
  // whatever folder the file itself lies in.
  KrApDocument& autosave = Document(Open("auto/a_1_2_3.sv$"));
  std::wstring prefix;
  ASSERT_TRUE(kredGetDocumentPrefixStr(autosave.database(), prefix));
  EXPECT_EQ(KrxUtil::GetDrawingFileDirectory(&autosave, remote), prefix);
  EXPECT_EQ(KrxUtil::GetDrawingFileDirectory(nullptr, remote), L"");
}

TEST_F(StateTest, ReferenceEditingIsNotTheEditingOfAnOwnBlock) {
  Project().Drawing("host.dwg").Attach(L"Site", L"site.dwg").Block(L"Door");
  Project().Drawing("site.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocument& document = Document(host);
  // A failing ASSERT_EQ returns from the lambda only, so the test goes on after a command that did
  // not run.
  auto run = [](std::wstring const& line) {
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(line), kEdNormal) << Util::MakeNarrowString(line);
  };
  EXPECT_FALSE(KrxUtil::IsInRefEditState(nullptr));
  EXPECT_FALSE(KrxUtil::IsInRefEditState(&host));

  // Door and Site go through the same command, so the different answers come from the kind of
  // block: Door is the drawing's own, Site is an attached reference.
  run(L"REFEDIT Door");
  EXPECT_FALSE(KrxUtil::IsInRefEditState(nullptr)) << "a block of the drawing edited in place";
  run(L"REFCLOSE Save");
  run(L"REFEDIT Site");
  EXPECT_TRUE(KrxUtil::IsInRefEditState(nullptr));
  EXPECT_TRUE(KrxUtil::IsInRefEditState(&host));
  run(L"REFCLOSE Discard");
  EXPECT_FALSE(KrxUtil::IsInRefEditState(&host));

  // No REFEDIT is open any more, so the flag alone must give the answer.
  exkr_service::CDocData::docData(document).SetFlag(exkr_service::CDocData::kFlagRefEdit, true);
  EXPECT_TRUE(KrxUtil::IsInRefEditState(&host)) << "the reactors' flag";
  EXPECT_FALSE(KrxUtil::IsDGNPartiallySupported());
}

TEST_F(StateTest, UnlockGivesBackTheHostsLockOnlyForALockedReference) {
  // Set before Open, because the lock depends on the load control under which the reference was
  // loaded.
  Korv::Xref::Settings::Instance().SetLoadControl(1);
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocument& document = Document(host);
  KrDbObjectId const a = Block(host, L"A");
  ASSERT_FALSE(OthersCanLock("a.dwg")) << "loaded under load control 1, the host keeps the file locked";

  EXPECT_EQ(KrxUtil::Xref::Unlock(document, a, false), Korv::eOk);
  // The returned status is not enough: another opener must really get the lock.
  EXPECT_TRUE(OthersCanLock("a.dwg"));
  EXPECT_FALSE(exkr_service::CDocData::docData(document).Flag(exkr_service::CDocData::kFlagXrefFileLock));
  EXPECT_EQ(KrxUtil::Xref::Unlock(document, a, false), Korv::eOk) << "type 1 still: locked and released again";

  Korv::Xref::Settings::Instance().SetLoadControl(2);
  Project().Drawing("other.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("b.dwg");
  KrDbDatabase& other = Open("other.dwg");
  // The reference's lock type is not 1 here, so the unforced call returns before it tries
  // lockFile; the forced one goes on to the release.
  EXPECT_EQ(KrxUtil::Xref::Unlock(Document(other), Block(other, L"B"), false), KrxUtil::Xref::kNothingReleased);
  EXPECT_EQ(KrxUtil::Xref::Unlock(Document(other), Block(other, L"B"), true), Korv::eOk) << "forced";
  // With `force` the first exit is skipped, so this status comes from the test of `type` after
  // lockFile.
  EXPECT_EQ(KrxUtil::Xref::Unlock(Document(other), KrDbObjectId(), true), KrxUtil::Xref::kNothingReleased);
}

TEST_F(StateTest, XOpenFileOpensBesideOrInPlaceByTheDocumentMode) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  Project().Drawing("b.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocManager& documents = *krDocManagerPtr();
  EXPECT_FALSE(KrxUtil::IsSDIMode());
  // With several documents the id decides what is opened and the path is not used. The host
  // drawing stays open, hence two documents.
  ASSERT_EQ(KrxUtil::XOpenFile(Block(host, L"A"), AbsoluteFilePath(Project().Host("a.dwg"))), Korv::eOk);
  EXPECT_EQ(documents.documentCount(), 2u);
  EXPECT_EQ(Util::Path::GetFileName(documents.curDocument()->fileName()), L"a.dwg");

  ASSERT_EQ(kred::SetVar(L"SDI", short{1}), kred::kNormal);
  EXPECT_TRUE(KrxUtil::IsSDIMode());
  // A null id will do in this mode, since only the path is passed on. The drawing b.dwg takes the
  // place of a.dwg, so the count stays at two.
  ASSERT_EQ(KrxUtil::XOpenFile(KrDbObjectId(), AbsoluteFilePath(Project().Host("b.dwg"))), Korv::eOk);
  EXPECT_EQ(documents.documentCount(), 2u) << "the current drawing was replaced";
  EXPECT_EQ(Util::Path::GetFileName(documents.curDocument()->fileName()), L"b.dwg");
  EXPECT_NE(KrxUtil::XOpenFile(KrDbObjectId(), AbsoluteFilePath(Project().Host("none.dwg"))), Korv::eOk);
  EXPECT_EQ(documents.documentCount(), 2u) << "a failed open replaces nothing";
}

}  // namespace
