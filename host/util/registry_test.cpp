/*
 * Drives the registry through its keys against real SQLite files: reads of an absent store, the
 * rules for keys and values, a read-only and a corrupt file, two writer processes at once, and the
 * choice of the store's location. The fixture's tests work on a scratch store, so they can write
 * freely and inspect the file by its path. The location test stands outside the fixture, because a
 * location set in the process would hide the environment variables it checks.
 */
#include "host/util/registry.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/util/registry_error.h"
#include "host/util/registry_store.h"
#include "host/util/testing/scratch_registry.h"

// Handed to posix_spawn so that the writer processes inherit this process's environment.
extern char** environ;

namespace {

using Util::Exceptions::RegistryException;
using Util::RegistryKeyPtr;

// Reads the bytes unchanged, without line-end conversion; a file that cannot be opened gives an
// empty string.
std::string Content(std::string const& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest builds a new fixture object for each test, so registry_ redirects the store before
// the body runs and undoes it afterwards; no test sees another's keys.
class RegistryTest : public ::testing::Test {
 protected:
  Util::RegistryKey& Hive() { return Util::Registry::CurrentUser(); }
  Korv::Testing::ScratchRegistry registry_;
};

TEST_F(RegistryTest, ReadingAStoreThatIsNotThereFindsNothingAndMakesNoFile) {
  EXPECT_EQ(Hive().OpenSubKey(L"Software\\Korvan", false), nullptr);
  EXPECT_EQ(Hive().GetValue(L""), L"");
  EXPECT_TRUE(Hive().GetSubKeyNames().empty());
  // Even the folder must be missing, which is stricter than asking for the file. This has to stand
  // before the CreateSubKey below, the first write.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(registry_.Store()).parent_path()));
  RegistryKeyPtr const made(Hive().CreateSubKey(L"Software"));
  EXPECT_TRUE(std::filesystem::exists(registry_.Store()));
}

TEST_F(RegistryTest, KeysHoldValuesAndSubKeysWhateverTheCaseOrTheSeparators) {
  {
    RegistryKeyPtr const key(Hive().CreateSubKey(L"Software\\Korvan\\Profiles\\Default"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Name(), L"Software\\Korvan\\Profiles\\Default");
    key->SetValue(L"Path", L"Z:\\work");
    // Names match without regard to case, so this replaces the value of Path; the listing further
    // down still shows one entry, in the first spelling.
    key->SetValue(L"path", L"Z:\\other");  // the same value
    // Quotes, a semicolon and a line end must come back exactly as written, which would fail if
    // text were pasted into an SQL statement.
    key->SetValue(L"Wörter", L"\"'; DROP TABLE registry; --\n");
    key->SetValue(L"", L"the default");
  }
  // Differs from the created path in case, has a doubled separator and one at the end, and must
  // still reach the same key.
  RegistryKeyPtr const profiles(Hive().OpenSubKey(L"SOFTWARE\\\\korvan\\Profiles\\", false));
  ASSERT_NE(profiles, nullptr) << "made on the way";
  EXPECT_EQ(profiles->GetValue(L""), L"") << "a key made on the way has no default value";
  EXPECT_EQ(profiles->GetSubKeyNames(), std::vector<std::wstring>{L"Default"});
  RegistryKeyPtr const key(profiles->OpenSubKey(L"default", false));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetValue(L"PATH"), L"Z:\\other");
  EXPECT_EQ(key->GetValue(L"Wörter"), L"\"'; DROP TABLE registry; --\n");
  EXPECT_EQ(key->GetValue(L""), L"the default");
  EXPECT_EQ(key->GetValue(L"Missing"), L"");
  EXPECT_EQ(key->GetValueNames(), (std::vector<std::wstring>{L"Path", L"Wörter"}));
  EXPECT_EQ(Hive().GetSubKeyNames(), std::vector<std::wstring>{L"Software"});
  EXPECT_EQ(profiles->OpenSubKey(L"Defaul", false), nullptr) << "a prefix is no key";

  // A key opened for reading refuses writes and sub keys, and changes nothing.
  EXPECT_FALSE(key->IsWritable());
  EXPECT_THROW(key->SetValue(L"Path", L"x"), RegistryException);
  EXPECT_THROW(RegistryKeyPtr(key->CreateSubKey(L"Below")), RegistryException);
  EXPECT_EQ(key->GetValue(L"Path"), L"Z:\\other");
  EXPECT_TRUE(key->GetSubKeyNames().empty());
  // A second object for the same key: the one opened earlier for reading must see this write, so
  // it may not keep values of its own.
  RegistryKeyPtr const writable(profiles->OpenSubKey(L"Default", true));
  writable->SetValue(L"Path", L"Z:\\third");
  EXPECT_EQ(key->GetValue(L"Path"), L"Z:\\third") << "every read goes to the store";
}

// A file that is no store, and a store the user made read-only: reads and
// writes fail with the library's exception naming the file, and the file is
// left as it was.
TEST_F(RegistryTest, ACorruptOrReadOnlyStoreFailsCleanlyAndIsLeftAsItWas) {
  {
    RegistryKeyPtr const key(Hive().CreateSubKey(L"Software\\Korvan"));
    key->SetValue(L"Kept", L"yes");
  }
  std::string const store = registry_.Store();
  // Everything in the main file, so that the file alone is the store.
  std::filesystem::remove(store + "-wal");
  std::filesystem::remove(store + "-shm");
  // Mode 0444 leaves nobody write permission, which makes the store read-only even for a user who
  // could write it regardless.
  ASSERT_EQ(::chmod(store.c_str(), 0444), 0);
  {
    // Asking for a writable key succeeds on a read-only store; the refusal comes at SetValue.
    RegistryKeyPtr const key(Hive().OpenSubKey(L"Software\\Korvan", true));
    ASSERT_NE(key, nullptr) << "a read-only store is read";
    EXPECT_EQ(key->GetValue(L"Kept"), L"yes");
    std::string const before = Content(store);
    try {
      key->SetValue(L"Kept", L"no");
      ADD_FAILURE() << "written to a read-only store";
    } catch (Util::Exceptions::ApplicationException const& e) {
      EXPECT_NE(std::string(e.what()).find(store + ": read-only"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Content(store), before);
    EXPECT_EQ(key->GetValue(L"Kept"), L"yes");
  }
  // Write permission has to be back before the file can be overwritten with garbage.
  ASSERT_EQ(::chmod(store.c_str(), 0644), 0);

  std::string const garbage(5000, 'x');
  std::ofstream(store, std::ios::binary | std::ios::trunc) << garbage;
  // Opening a key, reading a value and creating a key must all report the bad file; the two reads
  // may not treat it like a missing store, which merely finds nothing.
  for (auto const& use : std::vector<std::function<void()>>{
           [&] { RegistryKeyPtr(Hive().OpenSubKey(L"Software", false)); },
           [&] { static_cast<void>(Hive().GetValue(L"x")); },
           [&] { RegistryKeyPtr(Hive().CreateSubKey(L"Software")); },
       }) {
    try {
      use();
      ADD_FAILURE() << "a corrupt store was used";
    } catch (RegistryException const& e) {
      EXPECT_NE(std::string(e.what()).find(store + ": "), std::string::npos) << e.what();
    }
  }
  // The last use was a write, so this also shows that the bad file was not replaced with a fresh
  // store.
  EXPECT_EQ(Content(store), garbage);
}

// Takes arguments[0] as a path, without a search of PATH, and returns 0 or an error number; pid is
// meaningful only after 0. The argv pointers refer to the by-value strings, which live until
// posix_spawn has returned.
int Spawn(std::vector<std::string> arguments, pid_t& pid) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 1000;
  pid_t first = 0;
  pid_t second = 0;
  ASSERT_EQ(Spawn({KORV_REGISTRY_WRITER, registry_.Store(), "Software\\Shared", "a", std::to_string(kEach)}, first), 0);
  // Started before the first writer is waited for, so that the two can overlap. The prefixes keep
  // the names apart: a0 to a999 and b0 to b999, 2000 in all.
  ASSERT_EQ(Spawn({KORV_REGISTRY_WRITER, registry_.Store(), "Software\\Shared", "b", std::to_string(kEach)}, second), 0);
  for (pid_t const pid : {first, second}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status means something only for a process that ended by itself, so a writer killed
    // by a signal is ruled out first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << " failed";
  }
  RegistryKeyPtr const key(Hive().OpenSubKey(L"Software\\Shared", false));
  ASSERT_NE(key, nullptr);
  std::vector<std::wstring> const names = key->GetValueNames();
  EXPECT_EQ(names.size(), 2u * kEach);
  std::set<std::wstring> missing;
  for (int i = 0; i < kEach; ++i) {
    for (const wchar_t* prefix : {L"a", L"b"}) {
      if (key->GetValue(prefix + std::to_wstring(i)) != std::to_wstring(i)) missing.insert(prefix + std::to_wstring(i));
    }
  }
  // The streamed text is evaluated only when the expectation fails, so begin() is not dereferenced
  // on an empty set.
  EXPECT_TRUE(missing.empty()) << missing.size() << " values lost, the first " << testing::PrintToString(*missing.begin());
}

TEST(RegistryStoreLocation, IsTheSettingElseTheUsersConfigurationFolder) {
  using Korv::Platform::Testing::EnvironmentGuard;
  EnvironmentGuard const noSetting("KORV_USER_REGISTRY", std::nullopt);
  {
    EnvironmentGuard const config("XDG_CONFIG_HOME", "/home/u/conf");
    EXPECT_EQ(Util::RegistryStore::Location(), "/home/u/conf/korv/registry.sqlite");
  }
  {
    // A relative folder is passed over, and the location falls back to .config below HOME.
    EnvironmentGuard const config("XDG_CONFIG_HOME", "relative/is/ignored");
    EnvironmentGuard const home("HOME", "/home/u");
    EXPECT_EQ(Util::RegistryStore::Location(), "/home/u/.config/korv/registry.sqlite");
    EnvironmentGuard const setting("KORV_USER_REGISTRY", "/tmp/store.sqlite");
    EXPECT_EQ(Util::RegistryStore::Location(), "/tmp/store.sqlite");
    Util::RegistryStore::SetLocation("/tmp/other.sqlite");
    EXPECT_EQ(Util::RegistryStore::Location(), "/tmp/other.sqlite");
    // The location belongs to the whole process; left set, it would hide the empty result expected
    // below and leak into later tests.
    Util::RegistryStore::SetLocation({});
  }
  EnvironmentGuard const noConfig("XDG_CONFIG_HOME", std::nullopt);
  EnvironmentGuard const noHome("HOME", std::nullopt);
  // With no source for a location the path is empty: reads then find nothing, while a write has
  // nowhere to go and must throw.
  EXPECT_EQ(Util::RegistryStore::Location(), "");
  EXPECT_EQ(Util::Registry::CurrentUser().GetValue(L"x"), L"") << "read: nothing there";
  EXPECT_THROW(RegistryKeyPtr(Util::Registry::CurrentUser().CreateSubKey(L"x")), RegistryException);
}

}  // namespace
