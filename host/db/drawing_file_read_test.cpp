// Reading a drawing with the status its search saw: the file may have
// changed in between, and is then read as it is now or refused with its
// cause, the database left as it was.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"

namespace {

using Korv::Platform::Testing::ScratchFolder;

// Each test puts a drawing in a scratch folder, takes its stat result, then changes the file or
// the result, and hands both the native path and that status to readDrawingOnly(). The status has
// to be taken before the change; taken after it, it would agree with the file and nothing would be
// tested. The outcome is judged by the returned status, by lastFileError(), which begins with the
// host path, and by fileName().
class ReadWithKnownStatus : public Korv::Testing::LedgerTest {
 protected:
  // A drawing's text: a saved empty drawing, with `padding` spaces after
  // it, so that its size can be made to differ.
  std::string DrawingText(std::size_t padding = 0) {
    KrDbDatabase db;
    std::wstring const path = folder_.Host(L"saved.dwg");
    EXPECT_EQ(db.saveAs(path.c_str()), Korv::eOk);
    std::ifstream in(folder_.Native("saved.dwg"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Spaces after a JSON document are still part of a well-formed text, so a padded drawing reads
    // as the same drawing and only its size differs.
    return text + std::string(padding, ' ');
  }
  struct stat StatusOf(std::string const& native) {
    struct stat info {};
    // A failed stat fails the test but does not stop it; the caller then gets the zeroed struct.
    EXPECT_EQ(::stat(native.c_str(), &info), 0) << native;
    return info;
  }
  ScratchFolder folder_;
};

TEST_F(ReadWithKnownStatus, AFileChangedSinceItsStatusIsReadAsItIsNow) {
  // Only the status of this file is used, for its size of 2 bytes; its text is never read as a
  // drawing.
  std::string const small = folder_.Write("small", "{}");
  std::string const large = folder_.Write("large", DrawingText(200'000));
  struct {
    const char* name;
    std::string content;
    struct stat status;
  } const cases[] = {
      {"grown far past the size seen", DrawingText(100'000), StatusOf(small)},
      {"shrunk below the size seen", DrawingText(), StatusOf(large)},
      {"as seen", DrawingText(), {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const native = folder_.Write("plan.dwg", c.content);
    // A mode of 0 marks the row that brings no status, since the mode of an existing file has its
    // type bits set. That row takes the status here, because plan.dwg is written only inside the
    // loop.
    struct stat const status = c.status.st_mode != 0 ? c.status : StatusOf(native);
    KrDbDatabase db(false, true);
    std::wstring const host = folder_.Host(L"plan.dwg");
    EXPECT_EQ(db.readDrawingOnly(host.c_str(), nullptr, &native, &status), Korv::eOk)
        << Util::MakeNarrowString(db.lastFileError());
    EXPECT_EQ(db.fileName(), host);
  }
}

TEST_F(ReadWithKnownStatus, AFileGoneOrReplacedSinceItsStatusIsRefusedWithItsCause) {
  std::wstring const host = folder_.Host(L"plan.dwg");
  std::string const native = folder_.Native("plan.dwg");
  struct {
    const char* name;
    void (*change)(std::string const& native);
    Korv::ErrorStatus status;
    std::string message;
  } const cases[] = {
      {"removed", [](std::string const& path) { std::filesystem::remove(path); }, Korv::eDrawingFileNotFound,
       ": no such file or directory"},
      {"a folder now",
       [](std::string const& path) {
         // The file has to go first: a directory cannot be created under a name that a regular
         // file holds.
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       Korv::eDrawingFileUnreadable, ": cannot be read: is a directory"},
      {"cut short", [](std::string const& path) { std::ofstream(path, std::ios::binary) << "{\"format\": "; },
       Korv::eDrawingFileNotADrawing, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before may have left a folder under this name, and a file could not be written
    // there.
    std::filesystem::remove_all(native);
    folder_.Write("plan.dwg", DrawingText());
    struct stat const status = StatusOf(native);
    c.change(native);
    KrDbDatabase db(false, true);
    std::wstring const before = db.fileName();
    EXPECT_EQ(db.readDrawingOnly(host.c_str(), nullptr, &native, &status), c.status);
    std::string const error = Util::MakeNarrowString(db.lastFileError());
    EXPECT_EQ(error.rfind(Util::MakeNarrowString(host), 0), 0u) << error << ": names the file";
    // The row without a message is checked only for naming the file, in the line above; the others
    // must match to the last character.
    if (!c.message.empty()) {
      EXPECT_EQ(error, Util::MakeNarrowString(host) + c.message);
    }
    EXPECT_EQ(db.fileName(), before) << "nothing of the file is taken";
  }
}

// Something that is no file, standing where the status saw one, is
// refused once it gives more than the file had, not read without end.
TEST_F(ReadWithKnownStatus, ADeviceInPlaceOfTheFileIsRefused) {
  std::wstring const host = folder_.Host(L"plan.dwg");
  std::string const native = folder_.Write("plan.dwg", DrawingText());
  struct stat const status = StatusOf(native);
  // A symbolic link cannot be created over an existing name. The device behind the link gives
  // bytes without end, so a reader that waited for the end would hang here.
  std::filesystem::remove(native);
  std::filesystem::create_symlink("/dev/zero", native);
  KrDbDatabase db(false, true);
  EXPECT_EQ(db.readDrawingOnly(host.c_str(), nullptr, &native, &status), Korv::eDrawingFileUnreadable);
  EXPECT_EQ(Util::MakeNarrowString(db.lastFileError()), Util::MakeNarrowString(host) + ": not a file");
}

// What the status says of the file refuses it before it is opened.
TEST_F(ReadWithKnownStatus, AStatusOfNoFileRefusesIt) {
  std::wstring const host = folder_.Host(L"plan.dwg");
  std::string const native = folder_.Write("plan.dwg", DrawingText());
  struct stat folderStatus = StatusOf(folder_.Native());
  struct stat tooLarge = StatusOf(native);
  // The shift is done in off_t, as 1 << 32 would overflow an int. It claims 4 GiB for a file that
  // is small and readable, so the refusal can come only from the status.
  tooLarge.st_size = off_t{1} << 32;
  KrDbDatabase db(false, true);
  EXPECT_EQ(db.readDrawingOnly(host.c_str(), nullptr, &native, &folderStatus), Korv::eDrawingFileUnreadable);
  EXPECT_EQ(Util::MakeNarrowString(db.lastFileError()), Util::MakeNarrowString(host) + ": not a file");
  EXPECT_EQ(db.readDrawingOnly(host.c_str(), nullptr, &native, &tooLarge), Korv::eDrawingFileInvalid);
  EXPECT_EQ(Util::MakeNarrowString(db.lastFileError()), Util::MakeNarrowString(host) + ": too large for a drawing file");
}

}  // namespace
