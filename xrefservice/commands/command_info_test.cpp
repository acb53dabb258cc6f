/*
 * Checks how a command name is found and which tests it passes. One test runs a table of names
 * through all the tests at once, with the outcome folded into a short string of letters. The
 * others register commands on the host's stack, to see a local name turned into its global one and
 * to read the running command from inside its own body.
 */
#include "xrefservice/commands/command_info.h"

#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_processor.h"
#include "host/app/command_stack.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "xrefservice/testing/host_session.h"

namespace {

using KrxUtil::CommandInfo;

// Which tests a name passes, as the letters of the tests in table order.
std::string Passes(CommandInfo const& info) {
  std::string passed;
  // The array, the letters and the bound 12 go together: a new test needs a place at the same
  // position in both lists, or the wrong letter is reported.
  bool const tests[] = {info.IsUndo(),   info.IsRedo(),     info.IsUndefine(), info.IsRedefine(),
                        info.IsCoffra(), info.IsRefEdit(),  info.IsRefClose(), info.IsMenuLoad(),
                        info.IsClose(),  info.IsQSave(),    info.IsQuit(),     info.IsCloseAll()};
  // Case matters here: d stands for IsUndefine and D for IsRedefine.
  const char* const letters = "uRdDcefmlsqa";
  for (int i = 0; i < 12; ++i) {
    if (tests[i]) passed += letters[i];
  }
  return passed;
}

class CommandInfoTest : public KrxTesting::HostTest {};

TEST_F(CommandInfoTest, EachNamePassesItsOwnTestOnlyWhateverItsCase) {
  struct Case {
    const wchar_t* name;
    const char* passes;
  };
  Case const cases[] = {
      {L"UNDO", "u"},      {L"u", "u"},          {L"Redo", "R"},      {L"MREDO", "R"},
      {L"undefine", "d"},  {L"REDEFINE", "D"},   {L"coffra", "c"},    {L"REFEDIT", "e"},
      {L"refclose", "f"},  {L"CUI", "m"},        {L"MenuLoad", "m"},  {L"CUILOAD", "m"},
      {L"MENU", "m"},      {L"CLOSE", "l"},      {L"QSAVE", "s"},     {L"QUIT", "q"},
      {L"CLOSEALL", "a"},  {L"SAVE", ""},        {L"UNDOX", ""},      {L"", ""},
      {L"NOSUCHCMD", ""},
  };
  for (Case const& c : cases) {
    // The message narrows the wide name character by character, which keeps it readable only for
    // plain ASCII names like these.
    EXPECT_EQ(Passes(CommandInfo(c.name)), c.passes) << std::string(c.name, c.name + std::wcslen(c.name));
  }
}

TEST_F(CommandInfoTest, ANameTakesTheGlobalNameTheCommandStackKnowsItBy) {
  krEdCommandStack()->addCommand(L"KRXTEST", L"REFCLOSE", L"FERMERREF", 0, [] { return static_cast<int>(kEdNormal); });
  EXPECT_EQ(CommandInfo(L"fermerref").Name(), L"REFCLOSE");
  EXPECT_TRUE(CommandInfo(L"fermerref").IsRefClose());
  // Unknown to the stack: kept as given.
  EXPECT_EQ(CommandInfo(L"nosuch").Name(), L"nosuch");
  EXPECT_EQ(CommandInfo(static_cast<const wchar_t*>(nullptr)).Name(), L"");
}

TEST_F(CommandInfoTest, ADocumentGivesTheCommandRunningInIt) {
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
  // No command runs yet, so the name is empty and no letter is collected.
  EXPECT_EQ(CommandInfo(*document).Name(), L"");
  EXPECT_EQ(Passes(CommandInfo(*document)), "");

  std::wstring seen;
  bool quit = false;
  // The body captures locals by reference, so it has to run while this test is still active; the
  // checks after RunLine rely on it having finished by then.
  krEdCommandStack()->addCommand(L"KRXTEST", L"QUIT", L"QUIT", 0, [&] {
    CommandInfo const info(*document);
    seen = info.Name();
    quit = info.IsQuit();
    return static_cast<int>(kEdNormal);
  });
  Korv::App::CommandProcessor::RunLine(L"QUIT");
  EXPECT_EQ(seen, L"QUIT");
  EXPECT_TRUE(quit);
}

}  // namespace
