/*
 * Runs the module calls against objects the dynamic linker really holds, and the file search
 * against small folder trees on disk. The handle tests find the host library, compare its exports
 * with the functions the test itself calls, and check that asking for a module neither loads it
 * nor accepts a made-up handle. The search tests share a fixture, built anew for each test, whose
 * two folders are laid out so that the result shows which one was used.
 */
#include "host/platform/modules.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "host/platform/file_handles.h"
#include "host/platform/scratch_folder.h"
#include "host/platform/shell_strings.h"
#include "host/platform/utf8.h"

namespace Korv::Platform {
namespace {

using Testing::CurrentFolderGuard;
using Testing::EnvironmentGuard;
using Testing::ScratchFolder;

// Gives a function's address the type GetProcAddress returns, so that the two can be compared.
template <typename Function>
FARPROC AsProc(Function* function) {
  return reinterpret_cast<FARPROC>(function);
}

TEST(Modules, FindsTheHostLibraryByFileNameInAnyCase) {
  const HMODULE host = GetModuleHandleW(L"LIBKORVHOST.SO");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"libKorvHost"), host) << "no extension: the library extension is added";
  EXPECT_EQ(GetModuleHandleW(L"libkorvhost.so."), host) << "a trailing dot ends the name";
  EXPECT_EQ(GetModuleHandleW(L"libkorvhost."), nullptr) << "a trailing dot: no extension at all";

  // Everything a fixture library calls on a handle is exported from the host.
  EXPECT_EQ(GetProcAddress(host, "CreateFileW"), AsProc(&CreateFileW));
  EXPECT_EQ(GetProcAddress(host, "ReadFile"), AsProc(&ReadFile));
  EXPECT_EQ(GetProcAddress(host, "CloseHandle"), AsProc(&CloseHandle));
  EXPECT_EQ(GetProcAddress(host, "lstrcmpiW"), AsProc(&lstrcmpiW));
  // Cleared first because a successful call leaves the old code in place; the value read below
  // must then come from the failed lookup.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetProcAddress(host, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // By path: the host path of the loaded file, in another case.
  Dl_info info{};
  // Asks the linker which file holds CreateFileW, so the test need not know where the host library
  // is. Links are resolved to get the path of the real file.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&CreateFileW), &info), 0);
  const std::wstring hostPath = ToHostPath(std::filesystem::canonical(info.dli_fname).string()).value();
  std::wstring upper = hostPath;
  // The folders are upper-cased along with the file name, so this passes only if the whole path is
  // matched without regard to case.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  EXPECT_EQ(GetModuleHandleW(upper.c_str()), host) << Util::MakeNarrowString(std::wstring_view(upper));

  EXPECT_NE(GetModuleHandleW(nullptr), nullptr) << "the main program";
}

TEST(Modules, NeverLoadsAModule) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleHandleW(L"Conduvex.Common.SharedLib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // A library that is on the system but not in this process stays out of it.
  std::string library;
  // A library that is already loaded proves nothing here, so the loop looks for one that is on
  // disk but not in the process. The test is skipped when none of these qualifies.
  for (const char* name : {"libz.so.1", "libbz2.so.1.0", "liblzma.so.5", "libexpat.so.1", "libanl.so.1"}) {
    void* loaded = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (loaded != nullptr) {
      // The probe took a reference even with RTLD_NOLOAD, and it is given back before the next
      // name is tried.
      dlclose(loaded);
      continue;
    }
    for (const char* folder : {"/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/", "/lib64/", "/usr/lib/"}) {
      if (std::filesystem::exists(std::string(folder) + name)) {
        // A later folder may replace an earlier match; either will do, as the test needs just one
        // existing file.
        library = name;
      }
    }
    if (!library.empty()) {
      break;
    }
  }
  if (library.empty()) {
    GTEST_SKIP() << "no library found that this process has not loaded";
  }
  EXPECT_EQ(GetModuleHandleW(Util::MakeWideString(library).c_str()), nullptr);
  // With RTLD_NOLOAD a null answer means the library is still absent, so the call above did not
  // bring it in.
  EXPECT_EQ(dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << library << " was loaded";
}

TEST(Modules, RefusesHandlesOfNoModule) {
  int notAModule = 0;
  // A local variable's address is not in the linker's list, and null is refused before the list is
  // read; both must end in the same error.
  for (HMODULE bad : {reinterpret_cast<HMODULE>(&notAModule), HMODULE{}}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(bad, "CreateFileW"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

class SearchPathTest : public ::testing::Test {
 protected:
  // KrDgnIO.zdx exists only in Second and Other.zdx only in First. Folder.zdx is a folder in First
  // and a file in Second, so a search that accepted folders would stop too early.
  void SetUp() override {
    scratch_.Write("First/Other.zdx");
    scratch_.Write("Second/KrDgnIO.zdx");
    scratch_.MakeFolder("First/Folder.zdx");
    scratch_.Write("Second/Folder.zdx");
  }
  // The doubled ';' leaves an empty entry between the folders, which the search has to pass over.
  std::wstring Path() const { return scratch_.Host(L"First") + L";;" + scratch_.Host(L"Second"); }

  ScratchFolder scratch_;
  std::array<wchar_t, MAX_PATH> buffer_{};
  LPWSTR filePart_ = nullptr;
};

TEST_F(SearchPathTest, FindsTheFirstFileOnThePath) {
  // Spelled as the caller asks for it, not as the file was written: the result keeps the requested
  // case.
  const std::wstring expected = scratch_.Host(L"Second\\krdgnio.zdx");
  const DWORD length = SearchPathW(Path().c_str(), L"krdgnio.zdx", nullptr, MAX_PATH, buffer_.data(), &filePart_);
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(std::wstring(buffer_.data()), expected);
  EXPECT_EQ(std::wstring(filePart_), L"krdgnio.zdx");

  // "KrDgnIO" with ".zdx" added has the same 11 characters as "krdgnio.zdx", so the expected
  // length is unchanged.
  EXPECT_EQ(SearchPathW(Path().c_str(), L"KrDgnIO", L".zdx", MAX_PATH, buffer_.data(), nullptr), expected.size() - 4 + 4);
  EXPECT_EQ(SearchPathW(Path().c_str(), L"KrDgnIO.zdx", L".dll", MAX_PATH, buffer_.data(), nullptr), expected.size())
      << "a name with an extension keeps it";
  EXPECT_EQ(std::wstring(buffer_.data()), scratch_.Host(L"Second\\KrDgnIO.zdx"));
  EXPECT_EQ(SearchPathW(Path().c_str(), L"folder.zdx", nullptr, MAX_PATH, buffer_.data(), nullptr),
            scratch_.Host(L"Second\\folder.zdx").size())
      << "a folder of that name does not count";
  // The length must equal that of the plain path, which shows that "First\.." is folded away in
  // the result. The search path given below names another place and so cannot help to find the
  // file.
  const std::wstring direct = scratch_.Host(L"First\\..\\Second\\KrDgnIO.zdx");
  EXPECT_EQ(SearchPathW(L"Q:\\nowhere", direct.c_str(), nullptr, MAX_PATH, buffer_.data(), nullptr), expected.size())
      << "a name with a folder is looked for as it stands";
}

TEST_F(SearchPathTest, ReportsTheLengthNeededAndWhatIsMissing) {
  const std::wstring expected = scratch_.Host(L"Second\\KrDgnIO.zdx");
  // A marker that would show any write to the buffer.
  buffer_.fill(L'#');
  // One character short: the path itself would fit, but not its NUL.
  EXPECT_EQ(SearchPathW(Path().c_str(), L"KrDgnIO.zdx", nullptr, static_cast<DWORD>(expected.size()), buffer_.data(), &filePart_),
            expected.size() + 1);
  EXPECT_EQ(buffer_[0], L'#') << "a buffer too small is left alone";
  EXPECT_EQ(filePart_, nullptr);
  // A null buffer of length zero is a request for the size, not a bad argument.
  EXPECT_EQ(SearchPathW(Path().c_str(), L"KrDgnIO.zdx", nullptr, 0, nullptr, nullptr), expected.size() + 1);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SearchPathW(Path().c_str(), L"Missing.zdx", nullptr, MAX_PATH, buffer_.data(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // An empty name is turned away before any folder is searched, hence a different error from that
  // of a missing file.
  EXPECT_EQ(SearchPathW(Path().c_str(), L"", nullptr, MAX_PATH, buffer_.data(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SearchPathTest, DefaultPathIsTheModulePathThenTheCurrentFolder) {
  const EnvironmentGuard modulePath("KORV_MODULE_PATH", "/nonexistent:" + scratch_.Native("Second"));
  const CurrentFolderGuard cwd(scratch_.Native("First"));
  // The first folder does not exist but is still listed: the settings are mapped to host paths,
  // not checked on disk.
  EXPECT_EQ(DefaultSearchPath(),
            (std::vector<std::wstring>{L"Z:\\nonexistent", scratch_.Host(L"Second"), scratch_.Host(L"First")}));
  EXPECT_GT(SearchPathW(nullptr, L"KrDgnIO.zdx", nullptr, MAX_PATH, buffer_.data(), nullptr), 0u);
  EXPECT_EQ(std::wstring(buffer_.data()), scratch_.Host(L"Second\\KrDgnIO.zdx"));
  // Second has no such file, so this one is found only by going on to the current folder.
  EXPECT_GT(SearchPathW(nullptr, L"Other.zdx", nullptr, MAX_PATH, buffer_.data(), nullptr), 0u);
  EXPECT_EQ(std::wstring(buffer_.data()), scratch_.Host(L"First\\Other.zdx"));
}

}  // namespace
}  // namespace Korv::Platform
