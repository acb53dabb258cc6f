// The most-recent request against a folder that plays the repository, with
// the repository client library loaded as the add-in loads it (before the
// first request: the service looks it up once per process).

#include "xrefservice/request/most_recent.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "apps/korv/client/folder_repository.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/host_application_services.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/request/testing/client_library.h"

namespace {

using Attachment::FileData;
using Korv::Repository::FolderRepository;
using Util::AbsoluteFilePath;

constexpr std::int32_t kMemory = FileData::kMostRecentInMemory;
constexpr std::int32_t kLocal = FileData::kMostRecentLocal;
constexpr std::int32_t kRepository = FileData::kMostRecentRepository;

class MostRecentTest : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    ASSERT_TRUE(library_.loaded());
    Project().Drawing("host.dwg").Attach(L"Plan", L"a.dwg");
    Project().Drawing("a.dwg");
    Project().WriteText("notes.txt", "local notes");
    Project().WriteText("repo/notes.txt", "notes of the repository");
    Project().WriteText("repo/only-there.txt", "never fetched");
    Project().WriteText("repo/host.dwg", "a newer host drawing");
    Project().WriteText("repo/repository.json", R"({"files": {"notes.txt": {"checkedOut": true, "latestVersion": 3}}})");
    host_ = &Open("host.dwg");
  }

  FolderRepository& Repository() {
    if (!repository_) repository_.emplace(Project().Native("repo"), Project().Native());
    return *repository_;
  }
  FileData ByPath(std::string const& relative) { return FileData(AbsoluteFilePath(Project().Host(relative))); }
  KrApDocument& Current() const { return *krDocManagerPtr()->curDocument(); }
  std::int32_t Answer(std::string const& relative, bool checkMemoryModified = true) {
    FileData record = ByPath(relative);
    Request::MostRecent(&Repository(), Current(), record, checkMemoryModified);
    EXPECT_TRUE(record.GetFileDataInfo().mostRecent.is_initialized()) << relative;
    return record.MostRecent();
  }

  KrxTesting::LoadedLibrary library_{"checksum"};
  KrDbDatabase* host_ = nullptr;
  std::optional<FolderRepository> repository_;
};

TEST_F(MostRecentTest, TheRepositoryFoldersFieldsReachTheRecord) {
  FileData notes = ByPath("notes.txt");
  Request::MostRecent(&Repository(), Current(), notes, true);
  EXPECT_TRUE(notes.HaveCoffraData());
  EXPECT_TRUE(notes.Coffraed());
  EXPECT_TRUE(notes.GetFileDataInfo().CheckedOut.get_value_or(false));
  EXPECT_FALSE(notes.LibraryFile());
  EXPECT_EQ(notes.GetFileDataInfo().LatestVersion, 3);
  ASSERT_TRUE(notes.GetFileDataInfo().CoffraCheckSum.is_initialized());
  EXPECT_NE(*notes.GetFileDataInfo().CoffraCheckSum, 0);
  EXPECT_NE(*notes.GetFileDataInfo().CoffraCheckSum, notes.LocalCheckSum());

  FileData plan = ByPath("a.dwg");
  Request::MostRecent(&Repository(), Current(), plan, true);
  EXPECT_TRUE(plan.HaveCoffraData());
  EXPECT_FALSE(plan.Coffraed()) << "the folder holds no copy";
}

// The folder's listing is kept once its stamps are past; a copy added or
// taken away later is seen all the same.
TEST_F(MostRecentTest, TheRepositoryFolderIsSeenAsItIsNow) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto inRepository = [&](std::string const& relative) {
    FileData record = ByPath(relative);
    Request::MostRecent(&Repository(), Current(), record, true);
    return record.Coffraed();
  };
  EXPECT_FALSE(inRepository("a.dwg"));
  EXPECT_TRUE(inRepository("notes.txt"));
  Project().WriteText("repo/a.dwg", Project().Drawing("a.dwg").Text());
  EXPECT_TRUE(inRepository("a.dwg"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(inRepository("a.dwg"));
  Project().Remove("repo/a.dwg");
  EXPECT_FALSE(inRepository("a.dwg"));
  EXPECT_TRUE(inRepository("notes.txt"));
}

TEST_F(MostRecentTest, WhichCopyIsTheMostRecent) {
  // A writable local file that differs from the repository's copy.
  EXPECT_EQ(Answer("notes.txt"), kLocal);
  // Authenticated, in the repository, nothing local.
  FileData there = ByPath("only-there.txt");
  Request::MostRecent(&Repository(), Current(), there, true);
  EXPECT_EQ(there.MostRecent(), kRepository);
  EXPECT_FALSE(there.Local());
  EXPECT_FALSE(there.InMemory());
  // Loaded, on disk, and unchanged since loading: memory and local agree.
  EXPECT_EQ(Answer("a.dwg"), kLocal | kMemory);
  // The same copy, agreeing with the repository's.
  Project().WriteText("repo/a.dwg", Project().Drawing("a.dwg").Text());
  EXPECT_EQ(Answer("a.dwg"), kLocal | kMemory | kRepository);

  // A read-only local file never beats the repository's copy.
  std::filesystem::permissions(Project().Native("notes.txt"), std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read);
  EXPECT_EQ(Answer("notes.txt"), kRepository);

  // Not logged in: only memory and disk count; nothing anywhere gives 0.
  Repository().SetAuthenticated(false);
  EXPECT_EQ(Answer("only-there.txt"), 0);
  EXPECT_EQ(Answer("notes.txt"), kLocal);

  // A record that carries an answer keeps it.
  FileData answered = ByPath("notes.txt");
  answered.GetFileDataInfo().mostRecent = kRepository;
  Request::MostRecent(&Repository(), Current(), answered, true);
  EXPECT_EQ(answered.MostRecent(), kRepository);
}

TEST_F(MostRecentTest, AModifiedDrawingInMemoryWinsWhileTheMemoryCheckIsOn) {
  host_->setDbmod(1);
  FileData self = ByPath("host.dwg");
  Request::MostRecent(&Repository(), Current(), self, true);
  EXPECT_EQ(self.MostRecent(), kMemory) << "even with a newer copy in the repository";
  EXPECT_FALSE(self.GetFileDataInfo().local.get_value_or(false) && (self.MostRecent() & kLocal));
  // Without the check, the repository and local rules decide: the local
  // file differs from the repository's and is writable.
  EXPECT_EQ(Answer("host.dwg", false), kLocal);
}

TEST_F(MostRecentTest, AnAttachedDrawingChangedOnDiskSinceLoadingIsNotTheCopyInMemory) {
  Repository().SetAuthenticated(false);
  EXPECT_EQ(Answer("a.dwg"), kLocal | kMemory);
  Project().Touch("a.dwg");
  EXPECT_EQ(Answer("a.dwg"), kLocal);
  // With the host's reference notification off, nothing is reported changed.
  krdbHostApplicationServices()->setInternalVariable(L"prefs", 0);
  EXPECT_EQ(Answer("a.dwg"), kLocal | kMemory);
}

TEST_F(MostRecentTest, WithoutAnInterfaceTheBuiltInRuleDecides) {
  FileData notes = ByPath("notes.txt");
  Request::MostRecent(nullptr, Current(), notes, 0);
  EXPECT_EQ(notes.MostRecent(), kLocal);
  EXPECT_FALSE(notes.HaveCoffraData());

  // The built-in comparison alone.
  notes.GetFileDataInfo().CoffraCheckSum = notes.LocalCheckSum();
  EXPECT_EQ(Request::MostRecent_CompareCoffraAndLocal(notes), kLocal | kRepository);
  // No checksum on either side says nothing of equality.
  FileData unknown = ByPath("notes.txt");
  unknown.GetFileDataInfo().CoffraCheckSum = 0;
  EXPECT_EQ(Request::MostRecent_CompareCoffraAndLocal(unknown), kLocal);
  EXPECT_EQ(Request::MostRecent_CompareCoffraAndLocal(ByPath("missing.txt")), kRepository);
}

TEST_F(MostRecentTest, ABadManifestIsRefusedNamingItAndTheCause) {
  struct Case {
    char const* manifest;
    char const* cause;
  };
  for (Case const& c : {Case{"{\"files\": ", "is not JSON"},
                        Case{"[]", "is not a JSON object"},
                        Case{R"({"files": {"../notes.txt": {}}})", "is not a path inside the folder"},
                        Case{R"({"files": {"/etc/passwd": {}}})", "is not a path inside the folder"},
                        Case{R"({"files": {"gone.txt": {}}})", "is not a file of the folder"},
                        Case{R"({"files": {"notes.txt": {"latestVersion": "3"}}})", "wrong kind"}}) {
    Project().WriteText("bad/notes.txt", "x");
    Project().WriteText("bad/repository.json", c.manifest);
    try {
      FolderRepository const repository(Project().Native("bad"), Project().Native());
      ADD_FAILURE() << c.manifest;
    } catch (std::runtime_error const& error) {
      std::string const what = error.what();
      EXPECT_NE(what.find("repository.json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.cause), std::string::npos) << what;
    }
  }
  EXPECT_THROW(FolderRepository(Project().Native("no-such-folder")), std::runtime_error);
}

}  // namespace
