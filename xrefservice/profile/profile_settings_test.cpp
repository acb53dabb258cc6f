/*
 * These tests run the profile settings functions against a scratch registry whose store is a file
 * on disk. They change the current profile, or damage the store itself, and then look at the
 * outcome both through the functions and through keys opened directly. Each test gets its own
 * fixture and so begins without a store and without a current profile.
 */
#include "xrefservice/profile/profile_settings.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/app/user_profile.h"
#include "host/util/registry.h"
#include "host/util/testing/scratch_registry.h"
#include "xrefservice/testing/host_session.h"

namespace {

using Util::RegistryKeyPtr;

// Reads the file's bytes unchanged; a file that cannot be opened gives an empty string.
std::string Content(std::string const& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProfileSettingsTest : public KrxTesting::HostTest {
 protected:
  // Opens a key below "Profiles" without the functions under test, so that a wrong path in them
  // cannot hide itself. Null means that the key is missing.
  static RegistryKeyPtr Open(std::wstring const& below, bool writable = false) {
    return RegistryKeyPtr(Util::Registry::CurrentUser().OpenSubKey(Korv::App::ProfilesKeyPath() + below, writable));
  }
  bool StoreExists() const { return std::filesystem::exists(registry_.Store()); }

  Korv::Testing::ScratchRegistry registry_;
};

TEST_F(ProfileSettingsTest, WithoutACurrentProfileNothingIsReadMadeOrWritten) {
  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\vault");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"");
  EXPECT_EQ(KrxUtil::GetAddinProfilesKey(L"Paths", true), nullptr);
  EXPECT_FALSE(StoreExists()) << "the store is made on the first write only";

  // "Profiles" whose default value is empty, then one naming a profile
  // that has no key: still nothing.
  {
    // The key now exists with no default value, so the next write gets as far as the empty profile
    // name and stops there.
    RegistryKeyPtr const profiles(Util::Registry::CurrentUser().CreateSubKey(Korv::App::ProfilesKeyPath()));
    KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\vault");
    profiles->SetValue(L"", L"Gone");
  }
  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\vault");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"");
  EXPECT_EQ(Open(L"\\Gone"), nullptr);
  // A section made with an empty or dropped profile name would land here, directly under
  // "Profiles".
  EXPECT_EQ(Open(L"\\Coffra"), nullptr);
}

TEST_F(ProfileSettingsTest, ASectionIsMadeOnItsFirstWriteUnderTheCurrentProfile) {
  Korv::App::SetCurrentProfile(L"Site");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"");
  EXPECT_EQ(KrxUtil::GetAddinProfilesKey(L"Paths", false), nullptr);
  EXPECT_EQ(Open(L"\\Site\\Coffra"), nullptr) << "reading makes nothing";

  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\vault");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"Z:\\vault");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Other"), L"");
  // Reads the value back by its full path, which pins the key layout and not just the round trip.
  RegistryKeyPtr const section(Open(L"\\Site\\Coffra\\Paths"));
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetValue(L"Vault"), L"Z:\\vault");

  // The section exists by now, so these two opens differ only in `create`: it decides write access
  // even when there is nothing to make.
  RegistryKeyPtr const readOnly(KrxUtil::GetAddinProfilesKey(L"Paths", false));
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(readOnly->IsWritable());
  RegistryKeyPtr const writable(KrxUtil::GetAddinProfilesKey(L"Paths", true));
  ASSERT_NE(writable, nullptr);
  EXPECT_TRUE(writable->IsWritable());

  // Each profile has its own settings.
  Korv::App::SetCurrentProfile(L"Office");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"");
  // Both profiles now hold a "Vault" value; going back to "Site" must still find the first one.
  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\office");
  Korv::App::SetCurrentProfile(L"Site");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"Z:\\vault");
}

TEST_F(ProfileSettingsTest, ACorruptOrReadOnlyStoreGivesEmptyAnswersAndIsLeftAlone) {
  Korv::App::SetCurrentProfile(L"Site");
  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\vault");
  std::string const store = registry_.Store();
  // SQLite keeps its write-ahead log and the log's index in these side files. Without them the
  // main file alone holds the state that the following steps alter. Removing a file that is not
  // there is no error.
  std::filesystem::remove(store + "-wal");
  std::filesystem::remove(store + "-shm");

  ASSERT_EQ(::chmod(store.c_str(), 0444), 0);
  // One write goes to an existing section and one to a section that would have to be made; both
  // must return quietly, and the old value must stay readable.
  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\changed");
  KrxUtil::SetProfileValue(L"New", L"Value", L"x");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"Z:\\vault");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"New", L"Value"), L"");
  EXPECT_EQ(KrxUtil::GetAddinProfilesKey(L"New", true), nullptr);
  // Writable again, so that the next step can overwrite the file.
  ASSERT_EQ(::chmod(store.c_str(), 0644), 0);

  std::ofstream(store, std::ios::binary | std::ios::trunc) << "SQLite format 3 and then nothing sound";
  std::string const corrupt = Content(store);
  KrxUtil::SetProfileValue(L"Paths", L"Vault", L"Z:\\changed");
  EXPECT_EQ(KrxUtil::GetProfileValue(L"Paths", L"Vault"), L"");
  EXPECT_EQ(KrxUtil::GetAddinProfilesKey(L"Paths", true), nullptr);
  // Comparing the bytes shows that neither the reads nor the writes replaced the damaged store
  // with a new one.
  EXPECT_EQ(Content(store), corrupt);
}

}  // namespace
