/*
 * These tests check that AbsoluteFilePath keeps its text untouched, compares it without regard to
 * case, splits and joins it, and passes file operations on to the host. The first three work on
 * text alone and touch no disk. The last one uses ScratchFolder to check results natively, apart
 * from the host's own view.
 */
#include "xrefservice/records/absolute_file_path.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/util/exceptions.h"
#include "host/util/strings.h"

namespace {

using Util::AbsoluteFilePath;

TEST(AbsoluteFilePathTest, KeepsTheTextAsGiven) {
  for (std::wstring const text : {L"", L"rel\\a.dwg", L"C:/mixed\\seps/", L"C:\\a\\..\\b.DWG", L"https://h/x.pdf"}) {
    AbsoluteFilePath const path(text);
    EXPECT_EQ(path.str(), text);
    EXPECT_EQ(path.t_str(), text);
  }
  // The two UTF-8 bytes C3 A4 become the one wide character 00E4, and str8() turns it back into
  // the same two bytes.
  AbsoluteFilePath const narrow(std::string("C:\\pl\xC3\xA4ne\\a.dwg"));
  EXPECT_EQ(narrow.str(), L"C:\\pl\x00E4ne\\a.dwg");
  EXPECT_EQ(narrow.str8(), "C:\\pl\xC3\xA4ne\\a.dwg");
  EXPECT_EQ(AbsoluteFilePath().str(), L"");
}

TEST(AbsoluteFilePathTest, EqualityIgnoresCaseOnly) {
  struct Case {
    std::wstring a;
    std::wstring b;
    bool equal;
  };
  // The equal pairs differ in case alone, including a letter outside ASCII. The unequal ones would
  // match only if separators, a trailing backslash or a leading ".\" were normalised.
  Case const cases[] = {
      {L"C:\\Plans\\A.dwg", L"c:\\plans\\a.DWG", true},
      {L"C:\\pl\x00C4ne", L"c:\\PL\x00E4NE", true},
      {L"C:\\a", L"C:/a", false},
      {L"C:\\a", L"C:\\a\\", false},
      {L"a", L".\\a", false},
      {L"C:\\a", L"D:\\a", false},
      {L"x:\\a", L"X:\\A", true},
      {L"", L"", true},
  };
  for (Case const& c : cases) {
    AbsoluteFilePath const a(c.a);
    AbsoluteFilePath const b(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " " << c.b;
    EXPECT_EQ(a == c.b, c.equal) << c.a << " " << c.b;
    // Only operators with the path on the left are declared; this reversed form and != below rely
    // on C++20 deriving them from ==.
    EXPECT_EQ(c.b == a, c.equal) << c.a << " " << c.b;
    EXPECT_EQ(a != b, !c.equal) << c.a << " " << c.b;
  }
}

TEST(AbsoluteFilePathTest, PartsAndCombine) {
  AbsoluteFilePath const path(std::wstring(L"C:\\plans\\site.v2.dwg"));
  EXPECT_EQ(path.GetFileName(), L"site.v2.dwg");
  // Only the last extension goes: "site.v2.dwg" keeps its inner dot and gives "site.v2".
  EXPECT_EQ(path.GetFileNameWithoutExtension(), L"site.v2");
  EXPECT_EQ(path.GetDirectoryName().str(), L"C:\\plans");

  AbsoluteFilePath twice(std::wstring(L"C:\\base"));
  AbsoluteFilePath once(std::wstring(L"C:\\base"));
  AbsoluteFilePath& result = twice.Combine(L"sub", L"a.dwg");
  // Combine changes the object and returns that same object, not a copy, which is what makes the
  // chained calls below add up.
  EXPECT_EQ(&result, &twice);
  once.Combine(L"sub").Combine(L"a.dwg");
  EXPECT_EQ(twice.str(), once.str());
  EXPECT_EQ(twice.str(), L"C:\\base\\sub\\a.dwg");

  // A rooted part replaces what was there.
  AbsoluteFilePath replaced(std::wstring(L"C:\\base"));
  replaced.Combine(L"D:\\other");
  EXPECT_EQ(replaced.str(), L"D:\\other");
}

// A scratch folder, removed with everything in it; the test's working folder
// is put back too.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-abspath-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    char const* made = mkdtemp(pattern.data());
    if (made == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    native_ = made;
    previous_ = std::filesystem::current_path();
  }
  // A copy would remove the folder a second time, and while the first object still uses it.
  ScratchFolder(ScratchFolder const&) = delete;
  ScratchFolder& operator=(ScratchFolder const&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    // Leaves the folder before removing it, so that the process is not left in a deleted working
    // folder. The error_code forms keep failures from throwing out of the destructor.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(native_, ignored);
  }

  // The host path of a file in the folder (Z: is the native root).
  std::wstring HostPath(std::string const& name) const {
    return L"Z:" + Util::MakeWideString(std::string_view((native_ / name).string()));
  }
  // The temporary stream closes at the end of the statement, so the data is on file before the
  // caller goes on.
  void Write(std::string const& name) const { std::ofstream(native_ / name) << "data"; }
  bool NativeExists(std::string const& name) const { return std::filesystem::exists(native_ / name); }
  void Enter() const { std::filesystem::current_path(native_); }

 private:
  std::filesystem::path native_;
  std::filesystem::path previous_;
};

TEST(AbsoluteFilePathTest, FileOperationsActOnTheHostsFiles) {
  ScratchFolder folder;
  folder.Write("a.dwg");
  AbsoluteFilePath const source(folder.HostPath("a.dwg"));
  AbsoluteFilePath const target(folder.HostPath("b.dwg"));
  EXPECT_TRUE(source.Exists());
  EXPECT_FALSE(target.Exists());

  source.Copy(target, false);
  EXPECT_TRUE(folder.NativeExists("b.dwg"));
  // The target exists since the copy above, so the same call now fails without `overwrite` and
  // succeeds with it.
  EXPECT_THROW(AbsoluteFilePath::Copy(source, target, false), Util::Exceptions::ManagedException);
  EXPECT_NO_THROW(AbsoluteFilePath::Copy(source, target, true));

  target.Delete();
  EXPECT_FALSE(folder.NativeExists("b.dwg"));
  EXPECT_FALSE(target.Exists());

  // A relative name stays relative: the host takes it against its current
  // folder.
  folder.Enter();
  // Of the two names only a.dwg is still in the folder; b.dwg was deleted above, so a true answer
  // for it would mean that the host looked elsewhere.
  EXPECT_TRUE(AbsoluteFilePath(std::wstring(L"a.dwg")).Exists());
  EXPECT_FALSE(AbsoluteFilePath(std::wstring(L"b.dwg")).Exists());
}

}  // namespace
