/*
 * Reads and writes named text values in the key store below the current profile, through the
 * subcommands get, set and list. The three share the same members for their arguments, which the
 * parse fills before Run reads them. Run chooses the store, checks the key path, then either
 * writes through a key it creates or reads through one it opens. For list, the key tree is first
 * gathered into a flat list of entries, which is then printed as text or JSON.
 */
#include "apps/korv/profile_command.h"

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/korv/failure.h"
#include "apps/korv/terminal.h"
#include "host/app/user_profile.h"
#include "host/platform/utf8.h"
#include "host/util/registry.h"
#include "host/util/registry_error.h"
#include "host/util/registry_store.h"

namespace Korv::Cli {

namespace {

std::wstring Wide(std::string const& text) { return Util::MakeWideString(std::string_view(text)); }
std::string Narrow(std::wstring const& text) { return Util::MakeNarrowString(std::wstring_view(text)); }

std::string StoreName() { return Util::RegistryStore::Location().string(); }

// The key path below the profile: components joined by "\"; "/" is taken
// for "\" so that a shell needs no quoting. ".." names no key.
std::wstring KeyBelowProfile(std::string const& key) {
  std::wstring path = Wide(key);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Runs while start is at most the size, so that an empty last component is a valid step too.
  // "Coffra\Paths" has 12 characters: the components are 0 to 6 and 7 to 12, then start is 13 and
  // the loop ends. An empty key passes and stays empty.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (path.compare(start, end - start, L"..") == 0 || path.compare(start, end - start, L".") == 0) {
      throw Failure("\"" + key + "\": a key path has no \".\" or \"..\"", kExitUsage);
    }
    start = end + 1;
  }
  return path;
}

// An empty below gives the profile's own key, with no trailing separator.
std::wstring ProfileKey(std::wstring const& profile, std::wstring const& below) {
  std::wstring path = Korv::App::ProfilesKeyPath() + L"\\" + profile;
  if (!below.empty()) path += L"\\" + below;
  return path;
}

// One key with its own values; the key is empty for the profile's own.
struct Entry {
  std::wstring key;  // below the profile
  std::vector<std::pair<std::wstring, std::wstring>> values;
};

// The key and everything below it, depth first, sub keys in name order.
void Collect(Util::RegistryKey const& key, std::wstring const& below, std::vector<Entry>& entries) {
  Entry entry{below, {}};
  for (std::wstring const& name : key.GetValueNames()) entry.values.emplace_back(name, key.GetValue(name));
  // Stored before the sub keys are visited, which puts a parent ahead of its children.
  entries.push_back(std::move(entry));
  for (std::wstring const& child : key.GetSubKeyNames()) {
    // A sub key that does not open is left out, along with what lies below it.
    Util::RegistryKeyPtr const sub(key.OpenSubKey(child, false));
    if (sub) Collect(*sub, below.empty() ? child : below + L"\\" + child, entries);
  }
}

}  // namespace

ProfileCommand::ProfileCommand(CLI::App& app) {
  profile_ = app.add_subcommand("profile", "Read and write the host's per-user settings");
  // Exactly one subcommand must be given, which is what lets all three bind the same key_ member.
  profile_->require_subcommand(1);
  profile_->add_option("--store", store_, "The settings store (default: KORV_USER_REGISTRY, else "
                                          "$XDG_CONFIG_HOME/korv/registry.sqlite)")
      ->type_name("FILE");
  profile_->add_flag("--json", json_, "Write JSON for programs")->group("Output");

  get_ = profile_->add_subcommand("get", "Print one value of the current profile");
  get_->add_option("key", key_, "Key below the profile, as Coffra\\Paths (\"\" for the profile's own)")->required();
  get_->add_option("name", name_, "Value name")->required();

  set_ = profile_->add_subcommand("set", "Write one value of the current profile");
  set_->add_option("key", key_, "Key below the profile, as Coffra\\Paths (\"\" for the profile's own)")->required();
  set_->add_option("name", name_, "Value name")->required();
  set_->add_option("value", value_, "The value (text)")->required();

  list_ = profile_->add_subcommand("list", "Show every key and value below a key of the current profile");
  // Not required here: left out, key_ stays empty and names the whole profile.
  list_->add_option("key", key_, "Key below the profile (default: the whole profile)");
  // --store and --json may also follow the subcommand.
  for (CLI::App* const sub : {get_, set_, list_}) sub->fallthrough();
}

bool ProfileCommand::Parsed() const { return profile_->parsed(); }

int ProfileCommand::Run() const {
  // Must come before the first use of the registry below, so that the profile is looked up in the
  // chosen store.
  if (!store_.empty()) Util::RegistryStore::SetLocation(store_);
  std::wstring const below = KeyBelowProfile(key_);
  try {
    if (set_->parsed()) {
      // Checked before a profile is ensured, so that a refused call does not make one.
      if (name_.empty()) throw Failure("a value needs a name", kExitUsage);
      std::wstring const profile = Korv::App::EnsureCurrentProfile();
      Util::RegistryKeyPtr const key(Util::Registry::CurrentUser().CreateSubKey(ProfileKey(profile, below)));
      key->SetValue(Wide(name_), Wide(value_));
      return kExitOk;
    }
    // Unlike set, reading does not make a profile or a key: with no current profile the key
    // pointer is null.
    std::wstring const profile = Korv::App::CurrentProfileName();
    Util::RegistryKeyPtr const key(
        profile.empty() ? nullptr : Util::Registry::CurrentUser().OpenSubKey(ProfileKey(profile, below), false));
    if (get_->parsed()) {
      std::string const where = StoreName() + ": ";
      if (profile.empty()) throw Failure(where + "no current profile");
      if (key == nullptr || !key->HasValue(Wide(name_))) {
        throw Failure(where + "no value \"" + name_ + "\" in \"" + key_ + "\" of profile \"" + Narrow(profile) + "\"");
      }
      std::string const value = Narrow(key->GetValue(Wide(name_)));
      if (json_) {
        std::cout << nlohmann::json(value).dump() << '\n';
      } else {
        std::cout << Printable(value) << '\n';
      }
      return kExitOk;
    }
    // A missing profile or key is no failure for list: the entries stay empty, the text output is
    // blank and the JSON has an empty "keys" array.
    std::vector<Entry> entries;
    if (key) Collect(*key, below, entries);
    if (json_) {
      nlohmann::ordered_json out;
      out["store"] = StoreName();
      out["profile"] = Narrow(profile);
      nlohmann::ordered_json keys = nlohmann::ordered_json::array();
      for (Entry const& entry : entries) {
        // An object from the start, so that a key without values shows {} and not null.
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (auto const& [name, value] : entry.values) values[Narrow(name)] = Narrow(value);
        keys.push_back({{"key", Narrow(entry.key)}, {"values", values}});
      }
      out["keys"] = keys;
      std::cout << out.dump(2) << '\n';
    } else {
      for (Entry const& entry : entries) {
        // Only the text output leaves out keys that have no values of their own; the JSON keeps
        // them.
        if (entry.values.empty()) continue;
        std::cout << '[' << Printable(Narrow(entry.key)) << "]\n";
        for (auto const& [name, value] : entry.values) {
          std::cout << Printable(Narrow(name)) << " = " << Printable(Narrow(value)) << '\n';
        }
      }
    }
    return kExitOk;
  } catch (Util::Exceptions::RegistryException const& error) {
    throw Failure(error.what());
  }
}

}  // namespace Korv::Cli
