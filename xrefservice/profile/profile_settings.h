#pragma once

// The add-in's per-user settings: named string values kept in sections
// under the host's current user profile, so that each host profile has its
// own. The keys, below the current user's hive (Util::Registry):
//
//   <root>\Profiles                       default value: the current profile's name
//   <root>\Profiles\<profile>             the profile; must exist
//   <root>\Profiles\<profile>\Coffra\<section>   the section's named values
//
// where <root> is the host's KrUiRootKey(). Only the section key is ever
// made; nothing here reports a failure (see each function). Main thread
// only.

#include <string>

#include "xrefservice/export.h"

namespace Util {
class RegistryKey;
}

namespace KrxUtil {

// The section's key, writable exactly when `create`, made when missing and
// `create`. Null when there is no "Profiles" key, its default value is
// empty, the profile's key does not exist, the section does not exist (and
// `create` is false), or the registry failed with the utility library's
// ApplicationException. The caller owns the key and ends it with Close().
KRX_API Util::RegistryKey* GetAddinProfilesKey(const std::wstring& section, bool create);

// The value; empty when it, its section or the profile is missing, or the
// registry failed. Makes nothing.
KRX_API std::wstring GetProfileValue(const std::wstring& section, const std::wstring& valueName);

// Writes the value, making the section key when missing. Nothing is written
// without a current profile, or when the registry failed.
KRX_API void SetProfileValue(const std::wstring& section, const std::wstring& valueName, const std::wstring& value);

}  // namespace KrxUtil
