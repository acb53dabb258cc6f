/*
 * Both GetProfileValue and SetProfileValue begin at GetAddinProfilesKey, which goes from the
 * current profile's name to that profile's key and then to the section. The reader opens the
 * section as it is, the writer asks for it to be made, and a null key means an empty text or a
 * skipped write.
 */
#include "xrefservice/profile/profile_settings.h"

#include "host/app/application_services.h"
#include "host/util/exceptions.h"
#include "host/util/registry.h"

namespace KrxUtil {

namespace {

// Built on the first call and kept, so the reference stays good for later callers.
std::wstring const& AddinKeyName() {
  static std::wstring const name = L"\\Coffra";
  return name;
}

}  // namespace

Util::RegistryKey* GetAddinProfilesKey(const std::wstring& section, bool create) {
  Util::RegistryKeyPtr key;
  try {
    std::wstring path = std::wstring(KrUiRootKey()) + L"\\Profiles";
    Util::RegistryKey& hive = Util::Registry::CurrentUser();
    key.reset(hive.OpenSubKey(path, false));
    if (!key) return nullptr;
    std::wstring const profile = key->GetValue(L"");
    key.reset();
    if (profile.empty()) return nullptr;
    path += L"\\" + profile;
    // Opened only to prove that the profile exists. CreateSubKey below makes missing parent keys
    // too, so a name without a key would otherwise bring that profile into being.
    key.reset(hive.OpenSubKey(path, false));
    if (!key) return nullptr;
    key.reset();
    // For profile "Site" and section "Paths" the path now ends in \Profiles\Site\Coffra\Paths.
    path += AddinKeyName() + L"\\" + section;
    key.reset(hive.OpenSubKey(path, create));
    if (!key && create) key.reset(hive.CreateSubKey(path));
    return key.release();
  } catch (Util::Exceptions::ApplicationException const&) {
    return nullptr;  // the key held, if any, is closed on the way out
  }
}

std::wstring GetProfileValue(const std::wstring& section, const std::wstring& valueName) {
  std::wstring result;
  Util::RegistryKeyPtr const key(GetAddinProfilesKey(section, false));
  if (!key) return result;
  try {
    result = key->GetValue(valueName);
  } catch (Util::Exceptions::ManagedException const&) {
    result.clear();
  } catch (Util::Exceptions::ApplicationException const&) {
    result.clear();
  }
  return result;
}

void SetProfileValue(const std::wstring& section, const std::wstring& valueName, const std::wstring& value) {
  Util::RegistryKeyPtr const key(GetAddinProfilesKey(section, true));
  if (!key) return;
  try {
    key->SetValue(valueName, value);
  } catch (Util::Exceptions::ManagedException const&) {
    // A setting that cannot be written is not written; the add-in asks again.
  } catch (Util::Exceptions::ApplicationException const&) {
    // The same for the store's own failures (read-only, not a store).
  }
}

}  // namespace KrxUtil
