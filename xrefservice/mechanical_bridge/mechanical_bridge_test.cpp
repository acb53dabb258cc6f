/*
 * Runs the mechanical bridge against fixture modules that write a line to the command line for
 * each call they receive. The tests load neither module, one or both, call the bridge, and compare
 * its answers and the logged text. Empty text shows that nothing was reached; matching text shows
 * which functions ran, in what order and with which arguments. The functions that return nothing
 * can be checked through that text alone.
 */
#include "xrefservice/mechanical_bridge/mechanical_bridge.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/db/object_id.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/testing/host_session.h"

// The host's reference graph is only passed through here; the bridge never
// looks inside it, so a stand-in object of the right address will do.
class KrDbXrefGraph;

namespace {

using Korv::App::CommandLine;

// Decimal digits, the form in which the fixture logs the database and graph pointers.
std::wstring Address(void const* pointer) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(pointer)); }

class MechanicalBridgeTest : public KrxTesting::HostTest {
 protected:
  std::vector<std::wstring> ModulePath() const override {
    return {KrxTesting::HostFolder(KORV_MECHANICAL_FIXTURE_DIR)};
  }

  // Gives an address to pass on and nothing more: the type is incomplete here and no graph lives
  // in the buffer, so the result must not be read through.
  KrDbXrefGraph& Graph() { return *reinterpret_cast<KrDbXrefGraph*>(&graphStandIn_); }

  // Every bridge function that answers something, with the vertical absent
  // for the lock, path and graph functions (add-in missing) and for the
  // engine's functions (engine missing) as the flags say: each must answer
  // its absent value and call nothing.
  void ExpectAbsent(bool addinAbsent, bool engineAbsent) {
    // Drops the output of loading modules or of earlier calls, so that the check at the end covers
    // the calls below.
    CommandLine::Clear();
    wchar_t path[] = L"a.dwg";
    if (addinAbsent) {
      KrDbObjectId const id = KrDbObjectId::fromValue(5);
      EXPECT_FALSE(HasLock(&id));
      EXPECT_FALSE(HasAnyXRefFileLocks());
      EXPECT_FALSE(IsQLTAvailable());
      EXPECT_FALSE(IsKorvmAvailable());
      EXPECT_FALSE(FixFilePaths(path, path, path, path, path, nullptr));
      EXPECT_FALSE(LockXrefForMigration(path));
      PurgeAllLocks();
      // A null database does no harm, as the call must end before the vertical sees it.
      EXPECT_EQ(KrdbMechGetHostDwgXrefGraph(nullptr, Graph(), true), Module::kMechanicalVerticalAbsent);
      // Compared with the bare number on purpose: a changed constant would still pass the line
      // above but fail here.
      EXPECT_EQ(KredMechGetCurDwgXrefGraph(Graph(), false), 431);
    }
    if (engineAbsent) {
      EXPECT_EQ(GetKrmeVersion(path), -1);
      EXPECT_EQ(GetCurrentKrmeVersion(), -1);
      EXPECT_FALSE(SaveKrmFile(path, path));
      EXPECT_FALSE(DowngradeSaveAsKorvanFile(path, path, true));
      KrmePurgeProtectSwitch(true);
    }
    EXPECT_EQ(CommandLine::Text(), L"") << "nothing of the vertical may run";
  }

 private:
  // A member, so its address stays the same throughout a test and can be compared with the logged
  // one.
  alignas(16) unsigned char graphStandIn_[64] = {};
};

TEST_F(MechanicalBridgeTest, WithoutTheVerticalEveryFunctionAnswersItsAbsentValue) {
  ExpectAbsent(true, true);
}

TEST_F(MechanicalBridgeTest, WithTheEngineOnlyNothingIsReached) {
  // The engine's service is now registered, so its functions pass the first check and fail at the
  // symbol lookup.
  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  // The engine's functions are taken from the add-in, which is missing.
  ExpectAbsent(true, true);
}

TEST_F(MechanicalBridgeTest, WithTheAddinOnlyTheEngineFunctionsStayAbsent) {
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  // The add-in exports the engine's functions too, so what holds them back here is the missing
  // engine service.
  ExpectAbsent(false, true);
  // Shows that the add-in is live, so the absent answers above do not come from a failed load.
  EXPECT_TRUE(IsQLTAvailable());
  EXPECT_EQ(CommandLine::Take(), L"isQLTAvailable\n");
}

TEST_F(MechanicalBridgeTest, WithBothEveryFunctionReachesTheVerticalWithItsArguments) {
  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  CommandLine::Clear();
  wchar_t a[] = L"a.dwg";
  wchar_t b[] = L"b.dwg";
  auto* const database = reinterpret_cast<KrDbDatabase*>(a);  // passed through, never used

  KrDbObjectId const id = KrDbObjectId::fromValue(42);
  EXPECT_TRUE(HasLock(&id));  // the vertical's 7 comes back as true
  // Null is passed on and logged as "(null)"; the false is the vertical's answer, not the
  // bridge's.
  EXPECT_FALSE(HasLock(nullptr));
  EXPECT_TRUE(HasAnyXRefFileLocks());
  EXPECT_TRUE(IsQLTAvailable());
  EXPECT_FALSE(IsKorvmAvailable());
  EXPECT_TRUE(LockXrefForMigration(a));
  PurgeAllLocks();
  EXPECT_EQ(KrdbMechGetHostDwgXrefGraph(database, Graph(), true), Korv::eOk);
  // An error differing from 431 shows that the vertical's own status comes through.
  EXPECT_EQ(KredMechGetCurDwgXrefGraph(Graph(), false), Korv::eInvalidInput);
  EXPECT_EQ(GetKrmeVersion(b), 30);
  EXPECT_EQ(GetCurrentKrmeVersion(), 31);
  EXPECT_TRUE(SaveKrmFile(a, b));
  EXPECT_TRUE(DowngradeSaveAsKorvanFile(a, b, true));
  // Swapped paths and the other flag value would reveal arguments that are mixed up or fixed.
  EXPECT_FALSE(DowngradeSaveAsKorvanFile(b, a, false));
  KrmePurgeProtectSwitch(false);

  std::wstring const graph = Address(&Graph());
  // One line for each call above, in the same order. The two void functions are confirmed here:
  // purgeAllMechLocks, and the protect switch, whose false is logged as "off".
  EXPECT_EQ(CommandLine::Take(), L"hasLock 42\n"
                                 L"hasLock (null)\n"
                                 L"hasAnyXRefFileLocks\n"
                                 L"isQLTAvailable\n"
                                 L"isKorvmAvailable\n"
                                 L"lockXrefForMigration a.dwg\n"
                                 L"purgeAllMechLocks\n"
                                 L"krdbMechGetHostDwgXrefGraph " +
                                     Address(database) + L" " + graph +
                                     L" true\n"
                                     L"kredMechGetCurDwgXrefGraph " +
                                     graph +
                                     L" false\n"
                                     L"getKrmeVersion b.dwg\n"
                                     L"getCurrentKrmeVersion\n"
                                     L"saveKrmFile a.dwg b.dwg\n"
                                     L"downgradeSaveAsKorvanFile a.dwg b.dwg true\n"
                                     L"downgradeSaveAsKorvanFile b.dwg a.dwg false\n"
                                     L"krmepurgeProtectSwitch off\n");
}

TEST_F(MechanicalBridgeTest, FixFilePathsForwardsItsVariableArgumentsUntouched) {
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  CommandLine::Clear();
  wchar_t one[] = L"1";
  wchar_t two[] = L"2";
  wchar_t three[] = L"3";
  wchar_t four[] = L"4";
  wchar_t extraA[] = L"x.dwg";
  wchar_t extraB[] = L"C:\\p q\\y.dwg";

  // The nullptr ends the variable list for the fixture, so this call has no extra arguments and
  // nothing follows the bar in its line.
  EXPECT_TRUE(FixFilePaths(one, two, three, four, nullptr));
  // Two extras before the end mark; the space and backslashes in the second must arrive unaltered.
  EXPECT_TRUE(FixFilePaths(one, two, three, four, extraA, extraB, nullptr));
  EXPECT_EQ(CommandLine::Take(), L"fixFilePaths 1 2 3 4 |\n"
                                 L"fixFilePaths 1 2 3 4 | x.dwg C:\\p q\\y.dwg\n");

  // What the vertical throws reaches the caller as it is.
  EXPECT_THROW(FixFilePaths(nullptr, two, three, four, nullptr), std::invalid_argument);
}

TEST_F(MechanicalBridgeTest, TheVerticalGoesAwayWithItsModule) {
  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  // A successful call first, so that a function pointer kept from it would be noticed after the
  // unload.
  EXPECT_EQ(GetCurrentKrmeVersion(), 31);
  Module::Unload(Module::kKrmAddin);
  // The engine is still loaded, yet its functions are absent as well, because their symbols went
  // away with the add-in.
  ExpectAbsent(true, true);
}

}  // namespace
