#pragma once

// The host's user profiles in the per-user key store (host/util/registry.h):
// the key KrUiRootKey() + "\Profiles" names the current profile in its
// default value, and each profile is a key below it, where the host and its
// modules keep their settings. A host on a new machine has none until its
// settings are first written. Main thread only.

#include <string>

#include "host/export.h"

namespace Korv::App {

// The name a host gives the profile it makes for itself.
inline constexpr const wchar_t* kDefaultProfileName = L"Default";

// "<root>\Profiles".
KORV_HOST_API std::wstring ProfilesKeyPath();
// The current profile's name; empty when none is set. Throws the store's
// RegistryException when it cannot be read.
KORV_HOST_API std::wstring CurrentProfileName();
// Makes the profile's key (when missing) and the profile current. Throws
// the store's RegistryException when it cannot be written.
KORV_HOST_API void SetCurrentProfile(std::wstring const& name);
// The current profile, made first (kDefaultProfileName) when there is none
// or its key is missing: what a host does before it first writes a setting.
KORV_HOST_API std::wstring EnsureCurrentProfile();

}  // namespace Korv::App
