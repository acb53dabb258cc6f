// Loading underlay definitions from real files: what loads, and what each
// kind of bad file leaves (an unloaded definition, a status, a message
// naming the file and the cause).

#include "host/underlays/underlay_definition.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/app/session.h"
#include "host/platform/path_mapping.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_status.h"
#include "host/util/strings.h"

namespace {

using Korv::Platform::Testing::ScratchFolder;
namespace Samples = Korv::Underlays::Testing;

// Gives the tests a scratch folder and a helper that runs a whole load in one call. The tests
// write good and damaged files there and compare the status that comes back.
class UnderlayLoading : public Korv::Testing::LedgerTest {
 protected:
  // A definition of `T` for the file and item, loaded; its status.
  template <typename T>
  Korv::ErrorStatus Load(std::string const& file, const wchar_t* item, std::wstring* message = nullptr) {
    // This definition belongs to no database, so the queries below cannot start a search: they
    // show what load() itself left. The search also gets an empty folder, which is why the name is
    // given through folder_.Host.
    auto definition = std::make_unique<T>();
    definition->setSourceFileName(folder_.Host(Util::MakeWideString(file)).c_str());
    definition->setItemName(item);
    Korv::ErrorStatus const status = definition->load(nullptr);
    // Checked for every file loaded through this helper: a definition counts as loaded exactly
    // when load() answered eOk.
    EXPECT_EQ(definition->isLoaded(), status == Korv::eOk) << file;
    // Copied here because loadError() returns a reference into the definition, which is destroyed
    // when the helper returns.
    if (message != nullptr) *message = definition->loadError();
    return status;
  }

  ScratchFolder folder_;
};

TEST_F(UnderlayLoading, PdfPagesMustExistAndBadFilesLeaveTheDefinitionUnloaded) {
  std::string const pdf = Samples::PdfFile(3);
  folder_.Write("sheets.pdf", pdf);
  folder_.Write("empty.pdf", "");
  folder_.Write("text.pdf", "just some text, not a PDF\n");
  // The first half of a valid file, so it begins as a PDF should and fails for what is cut off.
  folder_.Write("cut.pdf", pdf.substr(0, pdf.size() / 2));
  folder_.MakeFolder("folder.pdf");
  struct Case {
    const char* file;
    const wchar_t* page;
    Korv::ErrorStatus status;
  };
  // With three pages the items are "1" to "3", so "3" is the last that loads, and "0" and "4" fall
  // just outside. An empty page name skips the item check. The folder is found by the search but
  // fails on reading, hence eFileUnreadable and not eFileNotFound.
  Case const cases[] = {
      {"sheets.pdf", L"3", Korv::eOk},
      {"sheets.pdf", L"", Korv::eOk},
      {"sheets.pdf", L"4", Korv::Underlays::eItemNotFound},
      {"sheets.pdf", L"0", Korv::Underlays::eItemNotFound},
      {"missing.pdf", L"1", Korv::Underlays::eFileNotFound},
      {"folder.pdf", L"1", Korv::Underlays::eFileUnreadable},
      {"empty.pdf", L"1", Korv::Underlays::eNotThatFormat},
      {"text.pdf", L"1", Korv::Underlays::eNotThatFormat},
      {"cut.pdf", L"1", Korv::Underlays::eNotThatFormat},
  };
  for (Case const& c : cases) {
    std::wstring message;
    EXPECT_EQ(Load<KrDbPdfDefinition>(c.file, c.page, &message), c.status) << c.file << " page " << c.page;
    if (c.status != Korv::eOk) {
      // The file name must appear whichever step failed, the search, the read or the item check,
      // since each builds its message separately.
      EXPECT_NE(message.find(Util::MakeWideString(c.file)), std::wstring::npos) << Util::MakeNarrowString(message);
    }
  }
  std::wstring message;
  // Checks the full wording once: the class's word for an item, the name asked for and the number
  // of pages read.
  Load<KrDbPdfDefinition>("sheets.pdf", L"4", &message);
  EXPECT_NE(message.find(L"has no page 4 (it has 3)"), std::wstring::npos) << Util::MakeNarrowString(message);
}

// The native path kept beside the active name is that of the file found,
// and goes with the name.
TEST_F(UnderlayLoading, TheFileFoundIsKnownByItsNativePathToo) {
  folder_.Write("Sheets.pdf", Samples::PdfFile(1));
  auto definition = std::make_unique<KrDbPdfDefinition>();
  definition->setSourceFileName(folder_.Host(L"sheets.PDF").c_str());  // found ignoring case
  ASSERT_EQ(definition->load(nullptr), Korv::eOk);
  KrString active;
  ASSERT_EQ(definition->getActiveFileName(active), Korv::eOk);
  // The active name must convert to the same native path the search reported, so the two members
  // describe one file.
  EXPECT_EQ(definition->activeNativeFileName(), Korv::Platform::ToNativePath(active.kwszPtr()));
  // The spelling is that of the file on disk, "Sheets.pdf", not the "sheets.PDF" that was asked
  // for.
  EXPECT_EQ(definition->activeNativeFileName(), folder_.Native("Sheets.pdf"));

  definition->setSourceFileName(folder_.Host(L"missing.pdf").c_str());
  EXPECT_EQ(definition->load(nullptr), Korv::Underlays::eFileNotFound);
  // The native path of the first file must not outlive a search that found nothing.
  EXPECT_EQ(definition->activeNativeFileName(), "");
}

TEST_F(UnderlayLoading, APdfChangedOnDiskIsReadAgain) {
  // A definition loaded again reads the file as it is now: a file written
  // anew answers with its new pages.
  folder_.Write("grows.pdf", Samples::PdfFile(2));
  // Every call makes a new definition, so no result is carried over inside one. Page 3 is missing
  // while the file has two pages and is found once it has four, under the same name.
  EXPECT_EQ(Load<KrDbPdfDefinition>("grows.pdf", L"3"), Korv::Underlays::eItemNotFound);
  EXPECT_EQ(Load<KrDbPdfDefinition>("grows.pdf", L"2"), Korv::eOk);
  folder_.Write("grows.pdf", Samples::PdfFile(4));
  EXPECT_EQ(Load<KrDbPdfDefinition>("grows.pdf", L"3"), Korv::eOk);
  // Going from a good file to a bad one matters as well: an answer remembered from the four-page
  // file would load page 1.
  folder_.Write("grows.pdf", "no longer a PDF\n");
  EXPECT_EQ(Load<KrDbPdfDefinition>("grows.pdf", L"1"), Korv::Underlays::eNotThatFormat);
}

TEST_F(UnderlayLoading, UnreadablePdfIsReportedAsSuch) {
  // Permission bits do not stop root from reading, so the load would succeed and the test would
  // fail for no fault of the code.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // The file stays in its folder with all permissions removed: the search still finds it and the
  // read is what fails.
  std::string const native = folder_.Write("locked.pdf", Samples::PdfFile(1));
  ::chmod(native.c_str(), 0);
  EXPECT_EQ(Load<KrDbPdfDefinition>("locked.pdf", L"1"), Korv::Underlays::eFileUnreadable);
}

TEST_F(UnderlayLoading, DwfxSheetsAreReadFromThePackageAndPlainDwfByItsSignature) {
  std::string const package = Samples::DwfxPackage({"A-101", "A-102"});
  folder_.Write("set.dwfx", package);
  // A ZIP package keeps its directory at the end, so the first half has lost the list of its
  // parts.
  folder_.Write("cut.dwfx", package.substr(0, package.size() / 2));
  folder_.Write("nosheets.dwfx", Samples::DwfxPackage({}));
  folder_.Write("plain.dwf", Samples::DwfFile());
  folder_.Write("bad.dwf", "(DWF Vxx.yy)");
  struct Case {
    const char* file;
    const wchar_t* sheet;
    Korv::ErrorStatus status;
  };
  // A package without sheets is refused as a format, before any sheet name is compared. A plain
  // DWF lists no sheets, so "any sheet" passes on the signature alone. The empty sheet name for
  // bad.dwf leaves the signature as the one possible cause.
  Case const cases[] = {
      {"set.dwfx", L"A-102", Korv::eOk},
      {"set.dwfx", L"B-7", Korv::Underlays::eItemNotFound},
      {"cut.dwfx", L"A-101", Korv::Underlays::eNotThatFormat},
      {"nosheets.dwfx", L"A-101", Korv::Underlays::eNotThatFormat},
      {"plain.dwf", L"any sheet", Korv::eOk},
      {"bad.dwf", L"", Korv::Underlays::eNotThatFormat},
  };
  for (Case const& c : cases) EXPECT_EQ(Load<KrDbDwfDefinition>(c.file, c.sheet), c.status) << c.file;
}

// DGN needs the host module KrDgnIO.zdx: on the module path it reads the
// signature; off it nothing DGN loads, whatever the file.
TEST_F(UnderlayLoading, DgnLoadsOnlyWithItsModule) {
  folder_.Write("plan.dgn", Samples::DgnFile());
  // Eight leading bytes and 504 zeros make 512 bytes.
  folder_.Write("plan-v8.dgn", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  folder_.Write("text.dgn", "not a design file");
  {
    // This session has default settings and ends with the block, before the one with the module
    // path begins. The second can succeed because DgnChecker does not remember that the first
    // lookup failed.
    Korv::App::Session const without{Korv::App::SessionSettings{}};
    EXPECT_FALSE(KrDbDgnDefinition::isSupported());
    std::wstring message;
    EXPECT_EQ(Load<KrDbDgnDefinition>("plan.dgn", L"Default", &message), Korv::Underlays::eFormatNotSupported);
    // The message has to name the module, so that a user can tell a missing reader from a damaged
    // file.
    EXPECT_NE(message.find(L"KrDgnIO.zdx"), std::wstring::npos);
  }
  Korv::App::SessionSettings settings;
  settings.modulePath = {Korv::Platform::ToHostPath(KORV_DGN_DIR).value()};
  Korv::App::Session const with{settings};
  EXPECT_TRUE(KrDbDgnDefinition::isSupported());
  EXPECT_EQ(Load<KrDbDgnDefinition>("plan.dgn", L"Default"), Korv::eOk);
  EXPECT_EQ(Load<KrDbDgnDefinition>("plan-v8.dgn", L"Default"), Korv::eOk);
  // With the module present a bad file gets eNotThatFormat, no longer the eFormatNotSupported that
  // every DGN file gets without it.
  EXPECT_EQ(Load<KrDbDgnDefinition>("text.dgn", L"Default"), Korv::Underlays::eNotThatFormat);
}

TEST(UnderlaySignatures, DwfAndZipSignaturesAreCheckedWholeAndWithinTheBytes) {
  // Passes the length separately, as the function takes raw bytes and must not rely on a
  // terminating zero.
  auto dwf = [](std::string const& text) {
    return Korv::Underlays::HasDwfSignature(reinterpret_cast<unsigned char const*>(text.data()), text.size());
  };
  EXPECT_TRUE(dwf("(DWF V06.00)"));
  EXPECT_TRUE(dwf("(DWF V07.21)rest"));
  // One byte short of the twelve in "(DWF V06.00)": the closing bracket is part of the signature.
  EXPECT_FALSE(dwf("(DWF V06.00"));
  // Padded with a space to twelve bytes, so it is refused for its one-digit version and not for
  // its length.
  EXPECT_FALSE(dwf("(DWF V6.00) "));
  EXPECT_FALSE(dwf("(dwf V06.00)"));
  // A null pointer is refused even with a sufficient length.
  EXPECT_FALSE(Korv::Underlays::HasDwfSignature(nullptr, 12));
  // Three bytes that start like a ZIP file are too few: the signature has four.
  EXPECT_FALSE(Korv::Underlays::HasZipSignature(reinterpret_cast<unsigned char const*>("PK\3"), 3));
}

}  // namespace
