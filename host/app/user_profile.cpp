/*
 * Keeps the current user's profiles in the registry: one subkey for each profile under the
 * Profiles key, and the current profile's name in a value of that key. EnsureCurrentProfile reads
 * the name, falls back to the default and writes only when something is missing.
 */
#include "host/app/user_profile.h"

#include "host/app/application_services.h"
#include "host/util/registry.h"

namespace Korv::App {

std::wstring ProfilesKeyPath() { return std::wstring(KrUiRootKey()) + L"\\Profiles"; }

std::wstring CurrentProfileName() {
  Util::RegistryKeyPtr const profiles(Util::Registry::CurrentUser().OpenSubKey(ProfilesKeyPath(), false));
  return profiles ? profiles->GetValue(L"") : std::wstring();
}

void SetCurrentProfile(std::wstring const& name) {
  Util::RegistryKey& hive = Util::Registry::CurrentUser();
  Util::RegistryKeyPtr const profile(hive.CreateSubKey(ProfilesKeyPath() + L"\\" + name));
  Util::RegistryKeyPtr const profiles(hive.OpenSubKey(ProfilesKeyPath(), true));
  profiles->SetValue(L"", name);
}

std::wstring EnsureCurrentProfile() {
  std::wstring name = CurrentProfileName();
  if (name.empty()) name = kDefaultProfileName;
  Util::RegistryKeyPtr const existing(Util::Registry::CurrentUser().OpenSubKey(ProfilesKeyPath() + L"\\" + name, false));
  // The name is read again to tell a stored name from the default filled in above: a default
  // profile whose key exists but was never made current is still set.
  if (!existing || CurrentProfileName() != name) SetCurrentProfile(name);
  return name;
}

}  // namespace Korv::App
