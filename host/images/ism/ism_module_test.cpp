// krismobj25.zdx loaded as the module loads it on demand: by file name
// through the host's dynamic linker, from the module path only.

#include <gtest/gtest.h>

#include "host/app/dynamic_linker.h"
#include "host/app/session.h"
#include "host/app/system_registry.h"
#include "host/platform/path_mapping.h"
#include "host/testing/no_open_objects.h"

namespace {

Korv::App::SessionSettings WithModulePath(std::vector<std::wstring> folders) {
  Korv::App::SessionSettings settings;
  settings.modulePath = std::move(folders);
  return settings;
}

TEST(IsmModule, RegistersItsServiceWhileLoaded) {
  Korv::App::Session session{WithModulePath({Korv::Platform::ToHostPath(KORV_ISM_DIR).value_or(L"")})};
  EXPECT_FALSE(krrxServiceIsRegistered(L"ISM"));
  ASSERT_TRUE(krrxLoadModule(L"KRISMOBJ25.ZDX", true, false)) << "found by case-insensitive name";
  EXPECT_TRUE(krrxServiceIsRegistered(L"ISM"));
  ASSERT_TRUE(krrxUnloadModule(L"krismobj25.zdx"));
  EXPECT_FALSE(krrxServiceIsRegistered(L"ISM"));
}

TEST(IsmModule, IsNotFoundOffTheModulePath) {
  Korv::App::Session session{WithModulePath({})};
  EXPECT_FALSE(krrxLoadModule(L"krismobj25.zdx", false, false));
  EXPECT_FALSE(krrxServiceIsRegistered(L"ISM"));
}

}  // namespace
