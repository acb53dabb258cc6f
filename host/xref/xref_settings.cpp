#include "host/xref/xref_settings.h"

#include <algorithm>
#include <cstdlib>

#include "host/util/strings.h"

namespace Korv::Xref {

Settings& Settings::Instance() {
  // Never destroyed (its constructor is private to it): a session that ends
  // during exit may still search.
  static Settings* const settings = new Settings;
  return *settings;
}

Settings::Settings() { Reset(); }

void Settings::SetSearchPathFromSetting(std::wstring const& setting) {
  std::vector<std::wstring> folders;
  std::size_t start = 0;
  while (start <= setting.size()) {
    std::size_t const end = std::min(setting.find(L';', start), setting.size());
    if (end > start) folders.push_back(setting.substr(start, end - start));
    start = end + 1;
  }
  searchPath_ = std::move(folders);
}

void Settings::Reset() {
  const char* const fromEnvironment = std::getenv("KORV_XREF_PATH");
  SetSearchPathFromSetting(fromEnvironment == nullptr ? std::wstring() : Util::MakeWideString(fromEnvironment));
  maxDepth_ = kDefaultMaxNestingDepth;
  loadControl_ = 2;
}

}  // namespace Korv::Xref
