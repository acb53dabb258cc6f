/*
 * Checks the module table and the calls that pass through it to the host. The fixture runs a host
 * session whose module path leads to the mechanical fixture folder, so that loading and unloading
 * act on real modules there. The last test does without the fixture and shows what the same calls
 * answer when there is no host to ask.
 */
#include "xrefservice/module_registry/module_registry.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/dynamic_linker.h"
#include "host/app/system_registry.h"
#include "xrefservice/testing/host_session.h"

namespace {

using ::testing::HasSubstr;

class ModuleRegistryTest : public KrxTesting::HostTest {
 protected:
  // Lets the loader find krme.krx and KrmAddin.krx by bare file name, which is all the registry
  // passes to it.
  std::vector<std::wstring> ModulePath() const override {
    return {KrxTesting::HostFolder(KORV_MECHANICAL_FIXTURE_DIR)};
  }
};

TEST_F(ModuleRegistryTest, KnowsEveryModuleByFileAndServiceName) {
  struct Row {
    Module::Id id;
    const wchar_t* file;
    const wchar_t* service;
    const wchar_t* constant;  // the exported constant, where there is one
  };
  // The names are written out again rather than taken from the registry, so that a changed entry
  // or a changed constant fails here. Other modules rely on these texts.
  Row const table[] = {
      {Module::kAddin, L"cfkr_addin.krx", L"CfKrAddinService", Module::kAddinService},
      {Module::kXrefInterface, L"KrXrefCoffraInterface.krx", L"ExKrInterfaceService", Module::kExKrIntService},
      {Module::kXrefEsw, L"KrXrefEsw.krx", L"ExKrESWService", Module::kESWService},
      {Module::kStartupUI, L"cfkr_startupUI.krx", L"CfKrStartupService", Module::kStartupService},
      {Module::kXrefService, L"KrXrefService.krx", L"ExKrServiceService", Module::kExKrSvcService},
      {Module::kService, L"cfkr_service.krx", L"CfKrServiceService", Module::kCfKrSvcService},
      {Module::kIsmUi, L"krismui.krx", L"KrICMService", Module::kKrICMService},
      {Module::kKrme, L"krme.krx", L"KrMeServices", Module::kKrMeService},
      {Module::kKrmAddin, L"KrmAddin.krx", L"KrmAddinService", Module::kKrmAddinService},
      {Module::kPublish, L"KrPublish.qrx", L"TlwkPublish", Module::kPublishService},
      {Module::kNotFound, L"Module not found.xyz", L"CfKrUnknownService", nullptr},
      {Module::kVerticals, L"cfkr_verticals.krx", L"CfKrVerticalsService", Module::kVerticalsService},
      {Module::kKreAddin, L"KreAddin.krx", L"KreAddinService", Module::kKreAddinService},
  };
  for (Row const& row : table) {
    // Adds the id to the failure message, since all rows share the same expectations.
    SCOPED_TRACE(static_cast<int>(row.id));
    EXPECT_EQ(std::wstring(Module::GetName(row.id)), row.file);
    EXPECT_EQ(std::wstring(Module::GetServiceName(row.id)), row.service);
    if (row.constant != nullptr) {
      EXPECT_EQ(std::wstring(row.constant), row.service);
    }
  }
}

TEST_F(ModuleRegistryTest, AnIdOutsideTheTableHasNoNamesAndIsNeverLoaded) {
  // The table runs from 0 to 12, so -1 and 13 are its nearest neighbours on either side and 1000
  // lies far out. The enum has a fixed underlying type, which makes the cast of such values well
  // defined.
  for (int const value : {-1, 13, 1000}) {
    SCOPED_TRACE(value);
    auto const id = static_cast<Module::Id>(value);
    EXPECT_EQ(std::wstring(Module::GetName(id)), L"");
    EXPECT_EQ(std::wstring(Module::GetServiceName(id)), L"");
    EXPECT_FALSE(Module::Load(id, true));
    // Returns nothing to check; that it stayed away from the loader shows only in the empty
    // command line below.
    Module::Unload(id);
    EXPECT_FALSE(Module::IsLoaded(id));
    EXPECT_EQ(Module::GetSymbolAddress(id, L"krrxEntryPoint"), nullptr);
  }
  // Nothing reached the loader, so nothing was reported.
  EXPECT_EQ(Korv::App::CommandLine::Text(), L"");
  // The table itself is intact after the look-ups of unknown ids.
  EXPECT_EQ(std::wstring(Module::GetName(Module::kKrme)), L"krme.krx");
}

TEST_F(ModuleRegistryTest, TheModuleOutsideTheTableFailsToLoad) {
  // The quiet load has to come first: once the second load has written its message, the command
  // line is no longer empty and could not show that this one was silent.
  EXPECT_FALSE(Module::Load(Module::kNotFound, false));
  EXPECT_EQ(Korv::App::CommandLine::Text(), L"");  // quiet when asked to be
  EXPECT_FALSE(Module::Load(Module::kNotFound, true));
  EXPECT_THAT(Korv::App::CommandLine::Text(), HasSubstr(L"Module not found.xyz"));
  EXPECT_FALSE(Module::IsLoaded(Module::kNotFound));
}

TEST_F(ModuleRegistryTest, LoadsAsksAndUnloadsThroughTheHost) {
  EXPECT_FALSE(Module::IsLoaded(Module::kKrmAddin));
  // Not loaded: null, and the linker is not asked.
  EXPECT_EQ(Module::GetSymbolAddress(Module::kKrmAddin, L"hasLock"), nullptr);

  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  EXPECT_TRUE(Module::IsLoaded(Module::kKrmAddin));
  // Asks the linker itself, by file name, so the answer does not rest on the registry's own
  // service look-up.
  EXPECT_TRUE(krrxDynamicLinker()->isModuleLoaded(L"KrmAddin.krx"));
  EXPECT_TRUE(Module::Load(Module::kKrmAddin, true));  // loaded already: still a success
  EXPECT_NE(Module::GetSymbolAddress(Module::kKrmAddin, L"hasLock"), nullptr);
  // The module is loaded here, so this null comes from the linker and not from the service test
  // that answers before loading.
  EXPECT_EQ(Module::GetSymbolAddress(Module::kKrmAddin, L"noSuchFunction"), nullptr);
  // Symbols are looked up in the module the service names, not elsewhere.
  EXPECT_EQ(Module::GetSymbolAddress(Module::kKrme, L"hasLock"), nullptr);

  Module::Unload(Module::kKrmAddin);
  EXPECT_FALSE(Module::IsLoaded(Module::kKrmAddin));
  EXPECT_EQ(Module::GetSymbolAddress(Module::kKrmAddin, L"hasLock"), nullptr);
  Module::Unload(Module::kKrmAddin);  // not loaded: the host's refusal is dropped
}

TEST_F(ModuleRegistryTest, TheOneArgumentLoadLoads) {
  Module::Load(Module::kKrme);
  // This overload drops its answer, so success can be seen only from the registered service.
  EXPECT_TRUE(Module::IsLoaded(Module::kKrme));
  EXPECT_TRUE(krrxServiceIsRegistered(Module::kKrMeService));
}

// Uses TEST and not TEST_F, so no host session is started by the fixture. kKrme is in the table,
// so Load and Unload get past their test for an empty name and must cope with the absent linker.
TEST(ModuleRegistryWithoutHost, AnswersWithoutADynamicLinker) {
  EXPECT_FALSE(Module::Load(Module::kKrme, true));
  Module::Unload(Module::kKrme);
  EXPECT_FALSE(Module::IsLoaded(Module::kKrme));
  EXPECT_EQ(Module::GetSymbolAddress(Module::kKrme, L"x"), nullptr);
}

}  // namespace
