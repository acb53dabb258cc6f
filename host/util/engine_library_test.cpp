/*
 * Tests the opening of engine libraries with the real underlay engine and with files that fail to
 * load. The first test follows the success path down to the entry's size check; the second runs a
 * table of failures and looks for the expected text in each cause. Both need the underlay engine's
 * library in the host library's folder.
 */
#include "host/util/engine_library.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/platform/scratch_folder.h"
#include "host/underlays/underlay_engine.h"
#include "host/util/strings.h"

namespace {

using Util::HostLibraryFolder;
using Util::OpenEngineLibrary;
using Korv::Platform::Testing::ScratchFolder;

// A part of the text is enough, because the loader's own reason differs between systems.
bool Has(std::wstring const& text, std::wstring const& what) { return text.find(what) != std::wstring::npos; }

TEST(EngineLibrary, IsFoundBesideTheHostLibraryAndChecksItsTable) {
  std::string const folder = HostLibraryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "libkorvhost.so")) << folder;

  // Starts non-empty, so that the check below shows that success clears it.
  std::wstring cause = L"left from before";
  void* const entry = OpenEngineLibrary(folder, Korv::Underlays::kUnderlayEngineFile,
                                        Korv::Underlays::kUnderlayEngineEntry, cause);
  // Ends the test on null, because the address is called below.
  ASSERT_NE(entry, nullptr) << Util::MakeNarrowString(cause);
  EXPECT_TRUE(cause.empty());
  // A table of another size (a library of another build) is refused.
  auto const table = reinterpret_cast<Korv::Underlays::UnderlayEngine const* (*)(std::size_t)>(entry);
  EXPECT_NE(table(sizeof(Korv::Underlays::UnderlayEngine)), nullptr);
  EXPECT_EQ(table(sizeof(Korv::Underlays::UnderlayEngine) + 8), nullptr);
}

TEST(EngineLibrary, ThatCannotBeLoadedIsNamedWithTheCause) {
  ScratchFolder const scratch;
  // This file exists, so dlopen fails on its content and not on a missing path.
  scratch.Write("libnot_a_library.so", "plain text, not a shared object");
  std::string const host = HostLibraryFolder();
  struct Case {
    std::string folder;
    char const* file;
    char const* entry;
    std::wstring says;
  };
  // The first two cases fail in dlopen, the third in dlsym, and the last before the loader is
  // asked to open anything.
  Case const cases[] = {
      {scratch.Native(), "libmissing.so", "Entry", L"libmissing.so cannot be loaded: "},
      {scratch.Native(), "libnot_a_library.so", "Entry", L"libnot_a_library.so cannot be loaded: "},
      // A library without the engine's entry.
      {host, Korv::Underlays::kUnderlayEngineFile, "NoSuchEntry", L"it has no function NoSuchEntry"},
      {"", "libmissing.so", "Entry", L"the host library's folder is not known"},
  };
  for (Case const& c : cases) {
    std::wstring cause;
    EXPECT_EQ(OpenEngineLibrary(c.folder, c.file, c.entry, cause), nullptr) << c.file;
    EXPECT_TRUE(Has(cause, c.says)) << Util::MakeNarrowString(cause);
    // The folder is part of the name, so that the user sees where it looked.
    if (!c.folder.empty()) {
      EXPECT_TRUE(Has(cause, Util::MakeWideString(c.folder))) << c.file;
    }
  }
}

}  // namespace
