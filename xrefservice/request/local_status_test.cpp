// The local-status request with the repository client library loaded as the
// add-in loads it. The library's handle is looked up once per process, so
// each test relies on running in a process of its own (as ctest runs them).

#include "xrefservice/request/local_status.h"

#include <xxhash.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/platform/file_handles.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/testing/client_library.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Util::AbsoluteFilePath;

using KrxTesting::LoadedLibrary;

class LocalStatusTest : public KrxTesting::XrefProjectTest {
 protected:
  // A file in the project with that content; its record, named by path.
  FileData File(std::string const& relative, std::string const& content) {
    Project().WriteText(relative, content);
    return FileData(AbsoluteFilePath(Project().Host(relative)));
  }
  static std::int64_t Hash(std::string const& content) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(XXH3_64bits(content.data(), content.size())));
  }
  // Content whose checksum is negative as a 32-bit value.
  static std::string NegativeContent() {
    for (int i = 0;; ++i) {
      std::string content = "image " + std::to_string(i);
      if (Hash(content) < 0) return content;
    }
  }
  // The current document; a drawing of the project opened when there is none.
  KrApDocument& Current() {
    if (krDocManagerPtr()->curDocument() == nullptr) {
      Project().Drawing("current.dwg");
      Open("current.dwg");
    }
    return *krDocManagerPtr()->curDocument();
  }
};

TEST_F(LocalStatusTest, FilesOnDiskGetTheirTimeAndTheLibrarysChecksum) {
  LoadedLibrary const library("checksum");
  ASSERT_TRUE(library.loaded());
  Project().Drawing("host.dwg").Attach(L"Gone", L"gone.dwg");
  KrDbDatabase& host = Open("host.dwg");
  std::string const negative = NegativeContent();
  std::string const big(3 << 18, 'q');  // more than one read of the library's buffer

  // A reference the host did not find counts as absent, whatever the disk holds now.
  FileData notFound = File("late.png", "arrived since");
  notFound.SetFileDataStatus(Coffra::FileDataStatus::NotFound);
  std::vector<FileData> records{File("a.png", "picture"), File("n.png", negative), File("big.pdf", big),
                                FileData(AbsoluteFilePath(Project().Host("missing.png"))), FileData(Block(host, L"Gone")),
                                notFound};
  Request::LocalStatus(Current(), records);

  EXPECT_TRUE(records[0].Local());
  EXPECT_EQ(records[0].LocalCheckSum(), Hash("picture"));
  EXPECT_TRUE(records[0].GetFileDataInfo().localTime.is_initialized());
  EXPECT_EQ(records[1].LocalCheckSum(), Hash(negative)) << "sign-extended";
  EXPECT_LT(records[1].LocalCheckSum(), 0);
  EXPECT_EQ(records[2].LocalCheckSum(), Hash(big));
  EXPECT_EQ(records[2].FileType(), FileType::PdfUnderlay);
  for (FileData const& absent : {records[3], records[4], records[5]}) {
    ASSERT_TRUE(absent.GetFileDataInfo().local.is_initialized());
    EXPECT_FALSE(absent.Local());
    EXPECT_EQ(absent.LocalCheckSum(), 0);
    EXPECT_FALSE(absent.GetFileDataInfo().localTime.is_initialized());
  }

  // Answered once, a record is not looked at again, even when its file changed.
  Project().WriteText("a.png", "another picture");
  Request::LocalStatus(Current(), records[0]);
  EXPECT_EQ(records[0].LocalCheckSum(), Hash("picture"));
}

// The file is looked up once for its flag, its time and its checksum; each
// way the host finds (or does not find) a file gives the answers it gave
// when each of them asked the host by the path.
TEST_F(LocalStatusTest, EveryWayAFileIsFoundGivesTheHostsAnswers) {
  LoadedLibrary const library("checksum");
  ASSERT_TRUE(library.loaded());
  FileData const target = File("target.png", "picture");
  Project().WriteText("Shot.PNG", "shot");
  Project().WriteText("locked.png", "locked");
  std::filesystem::permissions(Project().Native("locked.png"), std::filesystem::perms::none);
  bool const rootReadsAnything = ::geteuid() == 0;
  Project().MakeFolder("folder.png");
  std::filesystem::create_symlink(Project().Native("target.png"), Project().Native("link.png"));
  std::filesystem::create_symlink(Project().Native("gone.png"), Project().Native("broken.png"));

  struct Case {
    std::string asked;
    bool local;
    std::optional<std::string> content;  // whose checksum it gets; none: 0
  };
  std::vector<Case> const cases{
      {"shot.png", true, "shot"},                                          // found in another case
      {"link.png", true, "picture"},                                       // a link: its target's
      {"broken.png", true, std::nullopt},                                  // a link to nothing still exists
      {"locked.png", true, rootReadsAnything ? std::optional<std::string>("locked") : std::nullopt},
      {"folder.png", false, std::nullopt},
      {"nowhere/none.png", false, std::nullopt},
  };
  std::vector<FileData> records{target};
  for (Case const& c : cases) records.emplace_back(AbsoluteFilePath(Project().Host(c.asked)));
  Request::LocalStatus(Current(), records);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    FileData const& record = records[i + 1];
    SCOPED_TRACE(cases[i].asked);
    EXPECT_EQ(record.Local(), cases[i].local);
    EXPECT_EQ(record.LocalCheckSum(), cases[i].content ? Hash(*cases[i].content) : 0);
    EXPECT_EQ(record.GetFileDataInfo().localTime.is_initialized(), cases[i].local);
  }
  EXPECT_EQ(records[2].LocalTime(), records[0].LocalTime()) << "a link has its target's time";
  EXPECT_EQ(Korv::Platform::OpenFileHandleCount(), 0u);
  std::filesystem::permissions(Project().Native("locked.png"), std::filesystem::perms::owner_all);
}

TEST_F(LocalStatusTest, TheDrawingItselfIsLocalOnlyOnceSaved) {
  LoadedLibrary const library("checksum");
  Project().Drawing("Plan.dwg");
  KrApDocument& plan = *krDocManagerPtr()->document(&Open("Plan.dwg"));
  std::wstring other = Project().Host("Plan.dwg");
  other.replace(other.size() - 8, 8, L"PLAN.DWG");
  FileData own{AbsoluteFilePath(other)};
  own.SetFileType(FileType::ActiveDwg);
  Request::LocalStatus(plan, own);
  EXPECT_TRUE(own.Local()) << "DWGPREFIX and DWGNAME spell it in another case";
  EXPECT_NE(own.LocalCheckSum(), 0);

  KrApDocument* untitled = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(untitled), Korv::eOk);
  FileData never = FileData::kActiveDwg;
  Request::LocalStatus(*untitled, never);
  ASSERT_TRUE(never.GetFileDataInfo().local.is_initialized());
  EXPECT_FALSE(never.Local());
}

TEST_F(LocalStatusTest, WithTheCacheOneFileIsExaminedOncePerReference) {
  LoadedLibrary const library("checksum");
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  exkr_service::AutoEnableRequestCache const cache(Current());
  FileData first(Block(host, L"A"));
  Request::LocalStatus(Current(), first);
  ASSERT_TRUE(first.Local());
  Project().WriteText("a.dwg", "{}");
  FileData second(Block(host, L"A"));
  Request::LocalStatus(Current(), second);
  EXPECT_EQ(second.LocalCheckSum(), first.LocalCheckSum()) << "copied from the cached record";
  EXPECT_EQ(second.LocalTime(), first.LocalTime());
}

TEST_F(LocalStatusTest, WithoutTheLibraryFilesAreLocalWithoutAChecksum) {
  FileData record = File("a.png", "picture");
  Request::LocalStatus(Current(), record);
  EXPECT_TRUE(record.Local());
  EXPECT_TRUE(record.GetFileDataInfo().localTime.is_initialized());
  EXPECT_EQ(record.LocalCheckSum(), 0);
}

TEST_F(LocalStatusTest, ALibraryWithoutTheFunctionGivesNoChecksum) {
  LoadedLibrary const library("bare");
  ASSERT_TRUE(library.loaded());
  FileData record = File("a.png", "picture");
  Request::LocalStatus(Current(), record);
  EXPECT_TRUE(record.Local());
  EXPECT_EQ(record.LocalCheckSum(), 0);
}

TEST_F(LocalStatusTest, ALibraryLoadedAfterTheFirstFileIsNotUsed) {
  FileData before = File("a.png", "picture");
  Request::LocalStatus(Current(), before);
  LoadedLibrary const library("checksum");
  ASSERT_TRUE(library.loaded());
  FileData after = File("b.png", "picture");
  Request::LocalStatus(Current(), after);
  EXPECT_TRUE(after.Local());
  EXPECT_EQ(after.LocalCheckSum(), 0) << "the library was looked for once, before it was there";
}

}  // namespace
