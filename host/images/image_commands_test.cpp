// The image commands, run from scripts: what each changes, what the
// database's reactors hear, and undo and redo of each.

#include "host/images/image_commands.h"

#include <string>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/app/test_support.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/images/image_operations.h"
#include "host/images/image_status.h"
#include "host/images/raster_image.h"
#include "host/images/raster_image_def.h"
#include "host/images/testing/sample_images.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"
#include "host/xref/testing/project_builder.h"

namespace {

using Korv::App::CommandLine;
using Korv::App::CommandProcessor;
using Korv::App::Testing::Log;
namespace Images = Korv::Images;

// What the drawing's reactors hear of images, a line each.
class ImageLog : public KrDbDatabaseReactor {
 public:
  explicit ImageLog(Log& log) : log_(log) {}
  void objectAppended(KrDbDatabase const*, KrDbObject const* object) override { Add(L"appended", object); }
  void objectModified(KrDbDatabase const*, KrDbObject const* object) override { Add(L"modified", object); }
  void objectErased(KrDbDatabase const*, KrDbObject const* object, bool erased) override {
    Add(erased ? L"erased" : L"unerased", object);
  }

 private:
  // An object of neither class adds no line, so the changes a command makes to the dictionary or
  // to model space do not show in the expected logs.
  void Add(const wchar_t* what, KrDbObject const* object) {
    if (KrDbRasterImageDef::cast(object) != nullptr) log_.push_back(std::wstring(what) + L" definition");
    if (KrDbRasterImage::cast(object) != nullptr) log_.push_back(std::wstring(what) + L" image");
  }
  Log& log_;
};

class ImageCommands : public Korv::Testing::LedgerTest {
 protected:
  // The base is set up first, then the files, then the drawing is opened; the reactor comes last
  // because it needs the open document's database. notes.png holds plain text under an image's
  // extension, so a refusal of it must come from its bytes.
  void SetUp() override {
    LedgerTest::SetUp();
    project_.Drawing("host.dwg");
    project_.Write();
    Images::Testing::WritePng(project_.Native("logo.png"), 10, 5);
    Images::Testing::WriteTiff(project_.Native("scan.tif"));
    Images::Testing::WriteBytes(project_.Native("notes.png"), {'n', 'o', 't', 'e', 's'});
    ASSERT_EQ(CommandProcessor::RunLine(L"OPEN \"" + project_.Host("host.dwg") + L"\""), kEdNormal);
    ASSERT_EQ(Host().addReactor(&reactor_), Korv::eOk);
  }
  // The reactor is destroyed before session_, so it must leave the database here, while the
  // document is still open.
  void TearDown() override {
    Host().removeReactor(&reactor_);
    LedgerTest::TearDown();
  }

  KrDbDatabase& Host() const { return *session_.documents().curDocument()->database(); }

  // Clears both records first, so that the log returned and the text Printed() gives belong to
  // this one line. A wrong result is reported with the command line's text and the test goes on,
  // since a function that returns a value cannot use ASSERT.
  Log Run(std::wstring const& line, int expected = kEdNormal) {
    log_.clear();
    CommandLine::Clear();
    EXPECT_EQ(CommandProcessor::RunLine(line), expected) << Util::MakeNarrowString(line) << "\n"
                                                         << Util::MakeNarrowString(CommandLine::Text());
    Log made = log_;
    log_.clear();
    return made;
  }
  std::string Printed() const { return Util::MakeNarrowString(CommandLine::Text()); }

  // The defaults describe a name that stands for no definition, so a comparison with State{}
  // checks that an image is gone.
  struct State {
    bool defined = false;
    bool loaded = false;
    int entities = 0;
    friend bool operator==(State const&, State const&) = default;
  };
  // Opens the definition afresh by name each time and closes it before the return, so nothing is
  // held open over the next command. A missing name and an erased definition both fail to open and
  // give State{}.
  State Of(const wchar_t* name) const {
    KrDbRasterImageDef* def = nullptr;
    if (krdbOpenObject(def, Images::FindImage(Host(), name), KrDb::kForRead) != Korv::eOk) return {};
    State const state{true, def->isLoaded(), def->entityCount()};
    def->close();
    return state;
  }

  Korv::Testing::ProjectBuilder project_;
  Korv::App::Session session_;
  Log log_;
  ImageLog reactor_{log_};
};

// The log follows DefineImage and then PlaceImage: setAt appends the definition, load() modifies
// it, the entity arrives, and addPersistentReactor modifies the definition once more.
TEST_F(ImageCommands, AttachDefinesAndPlacesAndUndoAndRedoTakeItAsOneStep) {
  EXPECT_EQ(Run(L"IMAGEATTACH logo.png \"\""),
            (Log{L"appended definition", L"modified definition", L"appended image", L"modified image",
                 L"modified definition"}));
  EXPECT_EQ(Of(L"logo"), (State{true, true, 1}));
  EXPECT_NE(Printed().find("Attached image logo: "), std::string::npos) << Printed();
  Run(L"IMAGEATTACH logo.png logo");
  EXPECT_EQ(Of(L"logo"), (State{true, true, 2})) << "the same file under its name: another placement";
  Run(L"-IMAGE Attach scan.tif Site");
  EXPECT_EQ(Of(L"Site"), (State{true, true, 1}));

  // The three commands are three undo steps. The first UNDO takes Site away, the second only
  // logo's second placement (2 entities back to 1), and the two REDOs give them back in the
  // opposite order.
  Run(L"UNDO \"\"");
  EXPECT_EQ(Of(L"Site"), State{});
  Run(L"UNDO \"\"");
  EXPECT_EQ(Of(L"logo"), (State{true, true, 1}));
  Run(L"REDO");
  Run(L"REDO");
  EXPECT_EQ(Of(L"logo"), (State{true, true, 2}));
  EXPECT_EQ(Of(L"Site"), (State{true, true, 1}));
}

TEST_F(ImageCommands, AttachRefusesWhatItCannotLoadAndChangesNothing) {
  struct Case {
    const wchar_t* line;
    const char* said;
  } const cases[] = {
      {L"IMAGEATTACH missing.png \"\"", "Cannot find missing.png."},
      {L"IMAGEATTACH notes.png \"\"", "not an image file"},
      {L"IMAGEATTACH \"\" \"\"", "A file name is needed."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(c.line));
    EXPECT_EQ(Run(c.line, kEdError), Log{});
    EXPECT_NE(Printed().find(c.said), std::string::npos) << Printed();
  }
  // Not even an empty dictionary was made, so the refusals came before createImageDictionary.
  EXPECT_TRUE(KrDbRasterImageDef::imageDictionary(&Host()).isNull());
  Run(L"IMAGEATTACH logo.png Logo");
  EXPECT_EQ(Run(L"IMAGEATTACH scan.tif Logo", kEdError), Log{});
  EXPECT_NE(Printed().find("already exists for another file"), std::string::npos);
}

TEST_F(ImageCommands, UnloadReloadPathAndDetachWithUndo) {
  Run(L"IMAGEATTACH logo.png Logo");
  Run(L"IMAGEATTACH scan.tif Scan");

  EXPECT_EQ(Run(L"-IMAGE Unload *"), (Log{L"modified definition", L"modified definition"}));
  EXPECT_EQ(Of(L"Logo"), (State{true, false, 1}));
  EXPECT_EQ(Of(L"Scan"), (State{true, false, 1}));
  Run(L"UNDO \"\"");
  EXPECT_EQ(Of(L"Logo"), (State{true, true, 1}));
  EXPECT_EQ(Of(L"Scan"), (State{true, true, 1}));

  Run(L"-IMAGE Path Logo gone.png");
  // The command ends normally although the new file is missing: the definition stays, unloaded,
  // and its entity remains.
  EXPECT_EQ(Of(L"Logo"), (State{true, false, 1}));
  EXPECT_NE(Printed().find("file not found"), std::string::npos) << Printed();
  Run(L"-IMAGE Path Logo logo.png");
  EXPECT_EQ(Of(L"Logo"), (State{true, true, 1}));
  Run(L"-IMAGE Reload Logo");
  EXPECT_EQ(Of(L"Logo"), (State{true, true, 1}));

  // Names match without regard to case: scan finds Scan. Entities go before their definition, and
  // unload and erase share one opening of it, which gives a single modified line.
  EXPECT_EQ(Run(L"-IMAGE Detach scan"), (Log{L"erased image", L"modified image", L"erased definition", L"modified definition"}));
  EXPECT_EQ(Of(L"Scan"), State{});
  Run(L"UNDO \"\"");
  EXPECT_EQ(Of(L"Scan"), (State{true, true, 1}));

  EXPECT_EQ(Run(L"-IMAGE Reload Nothing", kEdError), Log{});
  EXPECT_NE(Printed().find("No image named Nothing."), std::string::npos);
  Run(L"-IMAGE ?");
  EXPECT_NE(Printed().find("Scan: "), std::string::npos) << Printed();
}

}  // namespace
