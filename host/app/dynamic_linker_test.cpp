/*
 * Runs the dynamic linker against real shared objects, each test in a session of its own. The
 * fixture modules write a line to the command line when they get a message, so the tests read from
 * that text what was sent and in what order, and clear it before steps they judge alone. Status
 * codes, the registered services and the process's module list then confirm what was loaded or
 * taken away.
 */
#include "host/app/dynamic_linker.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "host/app/app_status.h"
#include "host/app/command_line.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/app/system_registry.h"
#include "host/app/test_support.h"
#include "host/platform/modules.h"
#include "host/platform/scratch_folder.h"

namespace {

using Korv::App::CommandLine;
using Korv::App::Session;
using Korv::App::SessionSettings;
using Korv::App::Testing::FixtureFolder;

SessionSettings WithFixtures() {
  SessionSettings settings;
  // The first folder does not exist, so a fixture that is found shows that the search goes on past
  // a folder without the file.
  settings.modulePath = std::vector<std::wstring>{L"Z:\\no\\such\\folder", FixtureFolder()};
  return settings;
}

bool Has(std::wstring const& text, std::wstring const& what) { return text.find(what) != std::wstring::npos; }

TEST(DynamicLinker, LoadsAModuleAnswersItsSymbolsAndUnloadsIt) {
  Session const session(WithFixtures());
  KrRxDynamicLinker* const linker = KrRxDynamicLinker::cast(krrxSysRegistry()->at(L"DynamicLinker"));
  ASSERT_NE(linker, nullptr);

  // Found on the module path's second folder, by a name in another case.
  ASSERT_EQ(linker->load(L"korvfixture.KRX", true), Korv::eOk);
  // 190000 is kHostApiVersion in hexadecimal and message 1 is kInitialise: the version is asked
  // for before the module is started.
  EXPECT_TRUE(Has(CommandLine::Text(), L"fixture: api version 190000\nfixture: message 1\n"));
  EXPECT_EQ(linker->moduleApiVersion(L"KorvFixture.krx"), Korv::App::kHostApiVersion);
  EXPECT_TRUE(krrxServiceIsRegistered(L"KorvFixtureService"));
  EXPECT_TRUE(linker->isAppMDIAware(L"KorvFixture.krx"));
  EXPECT_FALSE(linker->isApplicationLocked(L"KorvFixture.krx"));
  EXPECT_NE(GetModuleHandleW(L"KORVFIXTURE.krx"), nullptr);

  auto const answer = reinterpret_cast<int (*)()>(linker->getSymbolAddress(L"KorvFixtureService", L"KorvFixtureAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(linker->getSymbolAddress(L"KorvFixtureService", L"NoSuchSymbol"), nullptr);
  EXPECT_EQ(linker->getSymbolAddress(L"NoSuchService", L"KorvFixtureAnswer"), nullptr);
  // The host's own symbols are not the module's.
  EXPECT_EQ(linker->getSymbolAddress(L"KorvFixtureService", L"krrxSysRegistry"), nullptr);

  // Loading again sends nothing.
  CommandLine::Clear();
  EXPECT_EQ(linker->load(L"KorvFixture.krx", false), Korv::eOk);
  // The fixture writes when it gets a message, so empty text shows that its entry point was not
  // called a second time.
  EXPECT_EQ(CommandLine::Text(), L"");

  // Documents coming and going.
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
  EXPECT_TRUE(Has(CommandLine::Text(), L"fixture: message 3\n"));
  ASSERT_EQ(krDocManagerPtr()->closeDocument(document), Korv::eOk);
  EXPECT_TRUE(Has(CommandLine::Text(), L"fixture: message 4\n"));

  CommandLine::Clear();
  ASSERT_TRUE(krrxUnloadModule(L"KorvFixture.krx"));
  // Exactly kUnload and nothing else: kQuit is kept for the end of the session.
  EXPECT_EQ(CommandLine::Text(), L"fixture: message 2\n");
  EXPECT_FALSE(krrxServiceIsRegistered(L"KorvFixtureService"));
  EXPECT_EQ(linker->getSymbolAddress(L"KorvFixtureService", L"KorvFixtureAnswer"), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"KorvFixture.krx"), nullptr);
  EXPECT_EQ(linker->unload(L"KorvFixture.krx", false), Korv::eModuleNotLoaded);
}

TEST(DynamicLinker, RefusesWhatIsNoModuleWithAStatus) {
  Session const session(WithFixtures());
  struct Case {
    const wchar_t* name;
    Korv::ErrorStatus status;
  };
  Case const cases[] = {
      {L"KorvFixtureText.krx", Korv::eModuleNotLoadable},      // not a shared object
      {L"KorvFixtureNoEntry.krx", Korv::eModuleNoEntryPoint},  // a shared object, no entry point
      {L"KorvFixtureFailing.krx", Korv::eModuleInitFailed},    // its initialisation fails
      {L"Missing.krx", Korv::eModuleNotFound},
      {L"libkorvhost.so", Korv::eModuleBadName},               // not a module's extension
      {L"fixtures\\KorvFixture.krx", Korv::eModuleBadName},   // relative to the current folder
      {L"", Korv::eModuleBadName},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << Util::MakeNarrowString(std::wstring_view(c.name)));
    EXPECT_EQ(session.linker().load(c.name, true), c.status);
    EXPECT_FALSE(session.linker().isModuleLoaded(c.name));
  }
  // Null stands outside the table because the trace line builds a string view from each name,
  // which null does not allow.
  EXPECT_EQ(session.linker().load(nullptr, false), Korv::eModuleBadName);
  // The failing module was sent kUnload, and the service it registered
  // before failing went with it.
  EXPECT_TRUE(Has(CommandLine::Text(), L"failing fixture: message 1\nfailing fixture: message 2\n"));
  EXPECT_FALSE(krrxServiceIsRegistered(L"KorvFailingService"));
  EXPECT_TRUE(session.linker().loadedModules().empty());
}

TEST(DynamicLinker, LoadsByFullPathButNeverFromTheCurrentFolder) {
  char* const cwd = get_current_dir_name();
  std::string const saved = cwd != nullptr ? cwd : "/";
  std::free(cwd);
  // The current folder now holds KorvFixture.krx and the module path below is empty, so a bare
  // name that loaded could only have come from the current folder.
  ASSERT_EQ(chdir(KORV_FIXTURE_DIR), 0);
  {
    // The inner block ends the session, and with it the module, before the folder is changed back.
    Session const session(SessionSettings{std::vector<std::wstring>{}, {}, {}, {}});
    EXPECT_EQ(session.linker().load(L"KorvFixture.krx", false), Korv::eModuleNotFound);
    std::wstring const full = FixtureFolder() + L"\\KorvFixture.krx";
    EXPECT_EQ(session.linker().load(full.c_str(), false), Korv::eOk);
    EXPECT_TRUE(session.linker().isModuleLoaded(full.c_str()));
  }
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

// A module that marks a file when it is loaded at all (its constructor runs
// at dlopen), put in the current folder and below it, under a name the
// module path does not have: neither its bare name nor any path relative
// to the current folder or drive loads it.
TEST(DynamicLinker, NeverLoadsAModuleFromTheCurrentFolderOrByARelativePath) {
  Korv::Platform::Testing::ScratchFolder const scratch;
  for (char const* copy : {"KorvRogue.krx", "sub/KorvRogue.krx"}) {
    std::filesystem::create_directories(std::filesystem::path(scratch.Native(copy)).parent_path());
    std::filesystem::copy_file(KORV_ROGUE_MODULE, scratch.Native(copy));
  }
  std::string const mark = scratch.Native("loaded.txt");
  // Set before the session starts, so that a module loaded at any point would find it. The objects
  // go in reverse order: the session ends first and the scratch folder goes last.
  Korv::Platform::Testing::EnvironmentGuard const marking("KORV_ROGUE_MARK", mark.c_str());
  Korv::Platform::Testing::CurrentFolderGuard const inside(scratch.Native());
  Session const session(WithFixtures());
  struct Case {
    std::wstring name;
    Korv::ErrorStatus status;
  };
  std::wstring const drive = scratch.Host().substr(0, 2);  // "Z:"
  // With a scratch folder of Z:\tmp\x, the first two characters make the sixth name
  // Z:KorvRogue.krx, and substr(3) gives tmp\x, which makes the last name \tmp\x\KorvRogue.krx.
  // Both can lead to a real copy, yet neither is a full path.
  Case const cases[] = {
      {L"KorvRogue.krx", Korv::eModuleNotFound},  // only in the current folder
      {L".\\KorvRogue.krx", Korv::eModuleBadName},
      {L"./KorvRogue.krx", Korv::eModuleBadName},
      {L"sub\\KorvRogue.krx", Korv::eModuleBadName},
      {L"sub\\..\\KorvRogue.krx", Korv::eModuleBadName},
      {drive + L"KorvRogue.krx", Korv::eModuleBadName},                 // the current folder of a drive
      {L"\\" + scratch.Host().substr(3) + L"\\KorvRogue.krx", Korv::eModuleBadName},  // the current drive's root
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(c.name));
    // Cleared for each case, so that the name looked for below must come from this case's own
    // message.
    CommandLine::Clear();
    EXPECT_EQ(session.linker().load(c.name.c_str(), true), c.status);
    EXPECT_FALSE(session.linker().isModuleLoaded(L"KorvRogue.krx"));
    EXPECT_TRUE(Has(CommandLine::Text(), c.name)) << Util::MakeNarrowString(CommandLine::Text());
  }
  EXPECT_EQ(GetModuleHandleW(L"KorvRogue.krx"), nullptr);
  // The file is the stronger proof: a module mapped and dropped again would be in no list, but its
  // constructor would have left the mark.
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the rogue module was loaded";
}

TEST(DynamicLinker, EndingTheSessionSendsQuitThenUnload) {
  {
    Session const session(WithFixtures());
    ASSERT_TRUE(krrxLoadModule(L"KorvFixture.krx", true));
    // Drops the lines from loading, so the text below holds only what the end of the session sent.
    CommandLine::Clear();
  }
  // Read after the session is gone: 13 is kQuit and 2 is kUnload, in that order.
  EXPECT_EQ(CommandLine::Text(), L"fixture: message 13\nfixture: message 2\n");
  EXPECT_EQ(krrxDynamicLinker(), nullptr);
  // With no session there is no linker, and the free function answers false instead of using a
  // null pointer.
  EXPECT_FALSE(krrxLoadModule(L"KorvFixture.krx", false));
  EXPECT_EQ(GetModuleHandleW(L"KorvFixture.krx"), nullptr);
}

}  // namespace
