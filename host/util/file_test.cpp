/*
 * Runs the host file operations against a scratch folder and checks the results through the
 * standard library or direct POSIX calls where it can. The fixture lays out the same file, folder
 * and links for each test, and the test adds what else it needs, such as read-only files. Failures
 * are checked by the text of the exception, which has to name the path and the cause. Paths passed
 * to the operations are host paths, while the helpers take native ones.
 */
#include "host/util/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/platform/scratch_folder.h"
#include "host/util/exceptions.h"
#include "host/util/strings.h"

namespace Util {
namespace {

using Exceptions::ManagedException;
using Korv::Platform::Testing::RunningAsRoot;
using Korv::Platform::Testing::ScratchFolder;

// A file that cannot be opened reads as "", so comparing with a nonempty text also shows that the
// file is there.
std::string Read(std::string const& native) {
  std::ifstream in(native, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The message of the ManagedException that `action` throws, or "" when it
// throws none.
template <typename Action>
std::wstring MessageOf(Action&& action) {
  // Only ManagedException is caught; any other type passes on to the test. Callers search the
  // message for a nonempty text, so the "" of a call that did not throw fails their check.
  try {
    action();
  } catch (ManagedException const& e) {
    return e.Message();
  }
  return L"";
}

// Sets the time of a link itself, not its target's, which "dangling" needs because it has no
// target. A failed ASSERT returns from this helper only; the test is marked as failed but runs on.
void SetModificationTime(std::string const& native, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Names in the folder, to see that no temporary copy stays behind.
std::size_t EntriesIn(std::string const& native) {
  // The {} is a default directory_iterator, which is the end position. The count is not recursive.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(native), {}));
}

class FileTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so a test may delete or change these
  // entries freely. "gone" is never created, and "loop" is a link to its own name.
  void SetUp() override {
    scratch_.Write("File.txt", "content");
    scratch_.MakeFolder("Folder");
    scratch_.Link(scratch_.Native("File.txt"), "link");
    scratch_.Link(scratch_.Native("gone"), "dangling");
    scratch_.Link(scratch_.Native("Folder"), "folderlink");
    scratch_.Link("loop", "loop");
  }
  std::wstring Host(std::wstring const& relative) const { return scratch_.Host(relative); }

  ScratchFolder scratch_;
};

TEST_F(FileTest, ExistsForFilesAndLinksOnly) {
  // "File.txt\" asks for a folder and "File.txt\x" for something below a file, so both are false.
  // The explicit length 3 keeps the NUL in the text; a path cut there would name the existing
  // File.txt and answer true.
  const struct {
    std::wstring path;
    bool exists;
  } cases[] = {
      {Host(L"File.txt"), true},
      {Host(L"FILE.TXT"), true},
      {Host(L"link"), true},
      {Host(L"dangling"), true},  // a link exists, even when its target is gone
      {Host(L"loop"), true},
      {Host(L"Folder"), false},
      {Host(L"folderlink"), false},
      {Host(L"missing.txt"), false},
      {Host(L"File.txt\\"), false},
      {Host(L"File.txt\\x"), false},
      {Host(L"loop\\x"), false},
      {std::wstring(Host(L"File.txt")) + std::wstring(L"\0.x", 3), false},
      {L"Q:\\File.txt", false},
      {L"file:///" + Host(L"File.txt"), false},
      {L"", false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(File::Exists(c.path), c.exists) << MakeNarrowString(std::wstring_view(c.path));
  }
}

TEST_F(FileTest, LastWriteTimeIsTheFilesTimeCutToMilliseconds) {
  // 2021-03-04 05:06:07.891999999 UTC
  SetModificationTime(scratch_.Native("File.txt"), 1614834367, 891999999);
  // 891999999 ns hold 891 whole milliseconds; rounding would give 892.
  EXPECT_EQ(FileInfo(Host(L"file.txt")).get_LastWriteTimeUtc(), DateTime(2021, 3, 4, 5, 6, 7, 891));
  EXPECT_EQ(FileInfo(Host(L"link")).get_LastWriteTimeUtc(), DateTime(2021, 3, 4, 5, 6, 7, 891)) << "the target's";

  // One day before 1970 began, so a negative time has to convert too.
  SetModificationTime(scratch_.Native("dangling"), -86400, 0);
  EXPECT_EQ(FileInfo(Host(L"dangling")).get_LastWriteTimeUtc(), DateTime(1969, 12, 31)) << "the link's own";

  // POSIX reports a name below a file (ENOTDIR) differently from a missing name (ENOENT), yet both
  // must give the 1601 date and not throw.
  for (std::wstring const& missing : {Host(L"missing"), Host(L"File.txt\\x"), std::wstring(L"Q:\\a"), std::wstring(L"http://h/a")}) {
    EXPECT_EQ(FileInfo(missing).get_LastWriteTimeUtc(), DateTime(1601, 1, 1)) << MakeNarrowString(std::wstring_view(missing));
  }
}

TEST_F(FileTest, LastWriteTimeThrowsWhenThePathCannotBeExamined) {
  // A name below a link to itself can be neither found nor ruled out, so this throws where Exists
  // answers false for the same path. The system's text for ELOOP, "Too many levels of symbolic
  // links", has the words looked for.
  const std::wstring looping = Host(L"loop\\x");
  const std::wstring message = MessageOf([&] { FileInfo(looping).get_LastWriteTimeUtc(); });
  EXPECT_NE(message.find(looping), std::wstring::npos) << MakeNarrowString(std::wstring_view(message));
  EXPECT_NE(message.find(L"symbolic links"), std::wstring::npos) << MakeNarrowString(std::wstring_view(message));
}

TEST_F(FileTest, LastWriteTimeThrowsBehindAFolderWithoutPermission) {
  if (RunningAsRoot()) {
    GTEST_SKIP() << "root may examine any folder";
  }
  scratch_.Write("Closed/inside.txt");
  // Mode 0 takes away the right to search the folder, so the file inside cannot be examined. It
  // has to be written before this.
  ASSERT_EQ(chmod(scratch_.Native("Closed").c_str(), 0), 0);
  const std::wstring hidden = Host(L"Closed\\inside.txt");
  const std::wstring denied = MessageOf([&] { FileInfo(hidden).get_LastWriteTimeUtc(); });
  EXPECT_NE(denied.find(hidden), std::wstring::npos);
  EXPECT_NE(denied.find(L"Permission denied"), std::wstring::npos) << MakeNarrowString(std::wstring_view(denied));
}

TEST_F(FileTest, CopyKeepsContentsAndTimeAndObeysOverwrite) {
  // A fixed time in the past, which a copy stamped with the time of copying would not match.
  SetModificationTime(scratch_.Native("File.txt"), 1600000000, 0);
  File::Copy(Host(L"file.txt"), Host(L"Folder\\Copy.txt"), false);
  EXPECT_EQ(Read(scratch_.Native("Folder/Copy.txt")), "content");
  EXPECT_EQ(FileInfo(Host(L"Folder\\Copy.txt")).get_LastWriteTimeUtc(), FileInfo(Host(L"File.txt")).get_LastWriteTimeUtc());

  scratch_.Write("Folder/Old.txt", "old");
  // "old.txt" has to be recognised as the existing "Old.txt", or the copy would succeed beside it.
  const std::wstring refused = MessageOf([&] { File::Copy(Host(L"File.txt"), Host(L"Folder\\old.txt"), false); });
  EXPECT_NE(refused.find(Host(L"Folder\\old.txt")), std::wstring::npos) << MakeNarrowString(std::wstring_view(refused));
  EXPECT_EQ(Read(scratch_.Native("Folder/Old.txt")), "old");

  File::Copy(Host(L"File.txt"), Host(L"Folder\\old.txt"), true);  // replaces the file it finds
  EXPECT_EQ(Read(scratch_.Native("Folder/Old.txt")), "content");
  // The two are Copy.txt and Old.txt; a new "old.txt" beside the old one would make three.
  EXPECT_EQ(EntriesIn(scratch_.Native("Folder")), 2u) << "no temporary copy left behind";
}

TEST_F(FileTest, CopyFailuresNameTheFileAndLeaveTheTarget) {
  scratch_.Write("Folder/Target.txt", "target");
  ASSERT_EQ(chmod(scratch_.Write("ReadOnly.txt", "ro").c_str(), 0444), 0);
  // `named` is the path the message must contain: the source in the first three rows, the target
  // in the rest. Overwriting is allowed for all of them, so no refusal comes from that rule.
  const struct {
    std::wstring source;
    std::wstring target;
    std::wstring named;
    std::wstring cause;
  } cases[] = {
      {Host(L"missing.txt"), Host(L"Folder\\Target.txt"), Host(L"missing.txt"), L"does not exist"},
      {Host(L"dangling"), Host(L"Folder\\Target.txt"), Host(L"dangling"), L"does not exist"},
      {Host(L"Folder"), Host(L"Folder\\Target.txt"), Host(L"Folder"), L"folder"},
      {Host(L"File.txt"), Host(L"Folder"), Host(L"Folder"), L"folder"},
      {Host(L"File.txt"), Host(L"NoFolder\\Target.txt"), Host(L"NoFolder\\Target.txt"), L"folder does not exist"},
      {Host(L"File.txt"), Host(L"ReadOnly.txt"), Host(L"ReadOnly.txt"), L"read-only"},
      {Host(L"File.txt"), L"Q:\\Target.txt", L"Q:\\Target.txt", L"names no file"},
  };
  for (auto const& c : cases) {
    const std::wstring message = MessageOf([&] { File::Copy(c.source, c.target, true); });
    const std::string shown = MakeNarrowString(std::wstring_view(message));
    EXPECT_NE(message.find(c.named), std::wstring::npos) << shown;
    EXPECT_NE(message.find(c.cause), std::wstring::npos) << shown;
  }
  EXPECT_EQ(Read(scratch_.Native("Folder/Target.txt")), "target");
  EXPECT_EQ(Read(scratch_.Native("ReadOnly.txt")), "ro");
  // The one entry is Target.txt, so the failed copies into this folder left no temporary file.
  EXPECT_EQ(EntriesIn(scratch_.Native("Folder")), 1u);
}

TEST_F(FileTest, DeleteRemovesFilesAndLinksButNoFolder) {
  File::Delete(Host(L"FILE.txt"));
  EXPECT_FALSE(std::filesystem::exists(scratch_.Native("File.txt")));
  File::Delete(Host(L"dangling"));
  // is_symlink looks at the link itself. exists() follows it and would answer false for a dangling
  // link even before the deletion.
  EXPECT_FALSE(std::filesystem::is_symlink(scratch_.Native("dangling")));
  EXPECT_NO_THROW(File::Delete(Host(L"missing.txt")));
  EXPECT_NO_THROW(File::Delete(Host(L"NoFolder\\missing.txt")));

  EXPECT_NE(MessageOf([&] { File::Delete(Host(L"Folder")); }).find(L"folder"), std::wstring::npos);
  EXPECT_TRUE(std::filesystem::is_directory(scratch_.Native("Folder")));
  // POSIX lets a file be unlinked by the permissions of its folder, not its own, so the refusal
  // expected here has to come from Delete's own check.
  ASSERT_EQ(chmod(scratch_.Write("ReadOnly.txt").c_str(), 0444), 0);
  EXPECT_NE(MessageOf([&] { File::Delete(Host(L"ReadOnly.txt")); }).find(L"read-only"), std::wstring::npos);
  EXPECT_TRUE(std::filesystem::exists(scratch_.Native("ReadOnly.txt")));
  // An unmapped drive is an error, unlike the missing file and missing folder above.
  EXPECT_THROW(File::Delete(L"Q:\\a.txt"), ManagedException);
}

TEST_F(FileTest, AttributesSayWhatThePathIs) {
  ASSERT_EQ(chmod(scratch_.Write("ReadOnly.txt").c_str(), 0444), 0);
  scratch_.Write(".hidden");
  // The bits are compared as a whole, so NORMAL must not appear beside another bit: ".hidden"
  // gives HIDDEN alone.
  const struct {
    std::wstring path;
    DWORD attributes;
  } cases[] = {
      {Host(L"File.txt"), FILE_ATTRIBUTE_NORMAL},
      {Host(L"readonly.TXT"), FILE_ATTRIBUTE_READONLY},
      {Host(L".hidden"), FILE_ATTRIBUTE_HIDDEN},
      {Host(L"Folder"), FILE_ATTRIBUTE_DIRECTORY},
      {Host(L"link"), FILE_ATTRIBUTE_REPARSE_POINT},
      {Host(L"dangling"), FILE_ATTRIBUTE_REPARSE_POINT},
      {Host(L"folderlink"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(File::GetAttributes(c.path), c.attributes) << MakeNarrowString(std::wstring_view(c.path));
  }
  const std::wstring missing = MessageOf([&] { File::GetAttributes(Host(L"missing.txt")); });
  EXPECT_NE(missing.find(Host(L"missing.txt")), std::wstring::npos);
  EXPECT_NE(missing.find(L"does not exist"), std::wstring::npos);
}

}  // namespace
}  // namespace Util
