// The module loaded through the host's dynamic linker, as the host loads
// it: start-up, drawings loaded and unloaded, unload.

#include "xrefservice/application/service_app.h"

#include <dlfcn.h>

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/coffraed_source.h"
#include "xrefservice/events/document_source.h"
#include "xrefservice/events/dwg_reactors.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/ref_edit_source.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/system_registry.h"
#include "host/db/database.h"
#include "host/platform/path_mapping.h"
#include "host/rx/rx_class.h"
#include "xrefservice/application/entry_point.h"
#include "xrefservice/testing/host_session.h"
#include "xrefservice/termmap/term_xref_map.h"

namespace {

using ::testing::ElementsAre;

// The folder of the module this test runs against (the one it is linked
// with), as a host path: the dynamic linker then loads that same module.
std::wstring ModuleFolder() {
  // dladdr finds the library file that holds the address of krrxEntryPoint; 0 means that it found
  // none, and the folder is then empty.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&krrxEntryPoint), &info) == 0 || info.dli_fname == nullptr) return L"";
  std::string path = info.dli_fname;
  // Cuts the file name and its slash: "/a/b/KrXrefService.krx" leaves "/a/b".
  path.erase(path.find_last_of('/'));
  return KrxTesting::HostFolder(path.c_str());
}

// The tests share the loaded module's singletons, so they can hook events before a load and look
// at the monitor and sources directly afterwards.
class ServiceAppTest : public KrxTesting::HostTest {
 protected:
  std::vector<std::wstring> ModulePath() const override { return {ModuleFolder()}; }
  void TearDown() override {
    // A test that failed half-way leaves nothing to the next one.
    if (HostSession().linker().isModuleLoaded(L"KrXrefService.krx")) Unload();
    // A test may have made the monitor through Monitor() without ever loading the module, in which
    // case no unload removed it. After an unload this is a second Destroy. It comes before the
    // base TearDown, while the host session is still up.
    Events::ChangeMonitor::Destroy();
    KrxTesting::HostTest::TearDown();
  }

  // ASSERT_EQ returns from this helper only, so after a failed load the calling test carries on
  // with the failure recorded.
  static void Load() { ASSERT_EQ(krrxDynamicLinker()->load(L"KrXrefService.krx", true), Korv::eOk); }
  static void Unload() { ASSERT_EQ(krrxDynamicLinker()->unload(L"KrXrefService.krx", true), Korv::eOk); }
  // Uses EXPECT_EQ because ASSERT_EQ needs a function returning void; on failure the caller may
  // get the null set here.
  static KrApDocument* NewDocument() {
    KrApDocument* document = nullptr;
    EXPECT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
    return document;
  }
  static Events::ChangeMonitor& Monitor() { return Events::ChangeMonitor::Instance(); }
  // True only when the monitor has an entry for the database and all three of its reactors are
  // attached, so a half-finished start counts as not watched.
  static bool Watched(KrDbDatabase const* database) {
    auto const reactors = Monitor().Reactors(database);
    return reactors != nullptr && database->hasReactor(&reactors->instances) &&
           database->hasReactor(&reactors->dependencies) && database->hasReactor(&reactors->image);
  }
};

TEST_F(ServiceAppTest, LoadingWithNoDocumentRegistersEverythingAndWatchesNothing) {
  Load();
  KrRxDynamicLinker& linker = HostSession().linker();
  // The version is what krrxGetApiVersion answers while its handshake word is 0, so it shows that
  // the linker got the first answer of the handshake. The next two lines check the linker calls
  // made in FrameworkInitialise.
  EXPECT_EQ(linker.moduleApiVersion(L"KrXrefService.krx"), 0x190000u);
  EXPECT_FALSE(linker.isApplicationLocked(L"KrXrefService.krx"));
  EXPECT_TRUE(linker.isAppMDIAware(L"KrXrefService.krx"));
  EXPECT_TRUE(krrxServiceIsRegistered(L"ExKrServiceService"));
  EXPECT_NE(krrxFindKrRxClass(L"ExKrTermXrefMap"), nullptr);
  EXPECT_TRUE(Monitor().IsInitialized());
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 0u);
  EXPECT_TRUE(Events::Document::Exists() && Events::Editor::Exists() && Events::RefEdit::Exists());
}

TEST_F(ServiceAppTest, LoadingWithOpenDocumentsWatchesEachBeforeRaisingDrawingLoaded) {
  // Braced initialisers are evaluated from left to right, so this list holds the databases in the
  // order their documents were created.
  std::vector<KrDbDatabase const*> const databases = {NewDocument()->database(), NewDocument()->database(),
                                                      NewDocument()->database()};
  std::vector<KrDbDatabase const*> loaded;
  // Everything start-up makes before it raises DrawingLoaded is there when
  // the handlers run.
  Monitor().DrawingLoaded.Hook([&](KrDbDatabase const& database) {
    // Checked inside the handler because after Load returns, the reactors would be there whichever
    // of the two steps came first.
    EXPECT_TRUE(Watched(&database));
    EXPECT_TRUE(krrxServiceIsRegistered(L"ExKrServiceService"));
    EXPECT_NE(krrxFindKrRxClass(L"ExKrTermXrefMap"), nullptr);
    EXPECT_TRUE(Events::Document::Exists() && Events::Editor::Exists() && Events::RefEdit::Exists());
    loaded.push_back(&database);
  });
  // The hook above survives the load because start-up initialises the existing monitor instead of
  // making a new one.
  Load();
  // Comparing whole vectors also catches a database reported twice or left out.
  EXPECT_EQ(loaded, databases);  // the document manager's order
  EXPECT_EQ(Monitor().WatchedDatabaseCount(), 3u);
}

TEST_F(ServiceAppTest, DrawingsLoadedAndUnloadedStartAndStopTheirReactors) {
  Load();
  std::vector<std::string> log;
  Monitor().DrawingLoaded.Hook([&](KrDbDatabase const& database) {
    // The text is chosen while the event is being raised, so the log keeps the state the handler
    // saw, not the final one.
    log.push_back(Watched(&database) ? "loaded, watched" : "loaded, not watched");
  });
  Monitor().DrawingUnloaded.Hook([&](KrDbDatabase const& database) {
    log.push_back(Watched(&database) ? "unloaded, still watched" : "unloaded, not watched");
  });
  // No message is sent by hand here: creating and closing the document makes the host send the
  // drawing messages.
  KrApDocument* const document = NewDocument();
  KrDbDatabase const* const database = document->database();
  EXPECT_TRUE(Watched(database));
  ASSERT_EQ(krDocManagerPtr()->closeDocument(document), Korv::eOk);
  // The database may be gone after the close, so its pointer serves only as a look-up key; Watched
  // would call into it if an entry were still found.
  EXPECT_EQ(Monitor().Reactors(database), nullptr);
  // If OnDrawingUnloaded stopped the reactors before raising, the second entry would read
  // "unloaded, not watched".
  EXPECT_THAT(log, ElementsAre("loaded, watched", "unloaded, still watched"));
}

TEST_F(ServiceAppTest, UnloadingTakesTheServiceClassSourcesAndMonitorAwayButNotCoffraed) {
  // Created before the load, so it is the start-up loop that watches this database, not a drawing
  // message.
  KrApDocument* const document = NewDocument();
  Load();
  Events::Coffraed* const coffraed = &Events::Coffraed::Instance();
  int farsends = 0;
  // Coffraed outlives the unload and this test, so the handler, which refers to the local counter,
  // is tied to this scope.
  Events::ScopedHandler const hook(coffraed->eFarsendStarted, coffraed->eFarsendStarted.Hook([&] { ++farsends; }));
  KrDbDatabase* const database = document->database();
  // Fetched before the unload because the monitor that hands them out is gone afterwards, while
  // the addresses are still needed to ask the open database about them.
  auto const reactors = Monitor().Reactors(database);
  ASSERT_NE(reactors, nullptr);

  Unload();
  EXPECT_FALSE(krrxServiceIsRegistered(L"ExKrServiceService"));
  EXPECT_EQ(krrxFindKrRxClass(L"ExKrTermXrefMap"), nullptr);
  EXPECT_FALSE(Events::Document::Exists() || Events::Editor::Exists() || Events::RefEdit::Exists());
  // Asks Exists and not Monitor(), since Instance makes a monitor when there is none and would
  // defeat the check.
  EXPECT_FALSE(Events::ChangeMonitor::Exists());
  EXPECT_FALSE(database->hasReactor(&reactors->instances) || database->hasReactor(&reactors->image));
  // Coffraed lives on, with its handlers.
  EXPECT_EQ(&Events::Coffraed::Instance(), coffraed);
  coffraed->raise_eFarsendStarted();
  EXPECT_EQ(farsends, 1);

  // Loading again starts afresh.
  Load();
  EXPECT_TRUE(krrxServiceIsRegistered(L"ExKrServiceService"));
  // The document was never closed, so the second start-up finds it open and watches it again.
  // TearDown does the final unload.
  EXPECT_TRUE(Watched(database));
}

// Messages 1 to 4 and 13 are left out because the module's own object overrides their handlers.
// The rest end in base handlers that do nothing, or, for 16 and 1000, in no handler.
TEST_F(ServiceAppTest, MessagesOutsideTheTableReachNoHandler) {
  // Nothing is initialised here: a message that reached a handler needing
  // the host's objects would show.
  for (unsigned const message : {0u, 5u, 6u, 12u, 14u, 15u, 16u, 1000u}) {
    EXPECT_EQ(krrxEntryPoint(message, nullptr), 0u) << message;
  }
  EXPECT_FALSE(krrxServiceIsRegistered(L"ExKrServiceService"));
  EXPECT_FALSE(Events::ChangeMonitor::Exists());
}

// Which handler each message reaches, the host's pre-quit message 13 among
// them (it is what the host's session end sends before the unloads).
TEST_F(ServiceAppTest, EachMessageReachesItsHandlerAndPreQuitIsThirteen) {
  // Derives from the framework class and overrides all the message handlers, so Dispatch is tested
  // without touching the module's singletons or the host.
  struct Recording final : exkr_service::KrRxKrxApp {
    std::vector<std::string> reached;
    unsigned OnInitialise(void*) override { return Note("initialise"); }
    unsigned OnUnload(void*) override { return Note("unload"); }
    unsigned OnDrawingLoaded(void*) override { return Note("drawing loaded"); }
    unsigned OnDrawingUnloaded(void*) override { return Note("drawing unloaded"); }
    unsigned OnInvokeFunction(void*) override { return Note("invoke"); }
    unsigned OnPreQuit(void*) override { return Note("pre-quit"); }
    unsigned OnOtherMessage(unsigned position, void*) override { return Note("other " + std::to_string(position)); }
    unsigned Note(std::string what) {
      reached.push_back(std::move(what));
      return 0;
    }
  } app;
  for (unsigned const message : {13u, 1u, 2u, 3u, 4u, 5u, 12u, 14u, 0u, 16u}) {
    EXPECT_EQ(app.Dispatch(message, nullptr), 0u) << message;
  }
  // Ten messages leave nine entries, as 16 is dropped. Positions are one below the message, so 12
  // gives "other 11" and 14 gives "other 13", while 0 wraps to "other 15".
  EXPECT_EQ(app.reached, (std::vector<std::string>{"pre-quit", "initialise", "unload", "drawing loaded",
                                                  "drawing unloaded", "invoke", "other 11", "other 13", "other 15"}));
  // Ties the host's constant to the switch in Dispatch, where pre-quit is fixed at position 12.
  EXPECT_EQ(static_cast<unsigned>(Korv::App::kQuit), 13u) << "the host's quit message";
}

}  // namespace
