#include "xrefservice/hostutil/command_sending.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_stack.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/editor_reactor.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/db/date.h"
#include "host/util/date_time.h"
#include "xrefservice/hostutil/command_line.h"
#include "xrefservice/hostutil/host_values.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/testing/host_session.h"

namespace {

using Korv::App::CommandLine;

// What the editor hears of the text a document runs.
class RunLog : public KrEditorReactor {
 public:
  void commandWillStart(const wchar_t* name) override { commands.emplace_back(name); }
  void lispWillStart(const wchar_t* expression) override { expressions.emplace_back(expression); }
  std::vector<std::wstring> commands;
  std::vector<std::wstring> expressions;
};

class CommandSendingTest : public KrxTesting::HostTest {
 protected:
  void SetUp() override {
    KrxTesting::HostTest::SetUp();
    ASSERT_EQ(krDocManagerPtr()->newDocument(document_), Korv::eOk);
    // A command that takes every answer it is given, as text.
    krEdCommandStack()->addCommand(L"KRXTEST", L"TAKEALL", L"TAKEALL", 0, [this] {
      std::wstring answer;
      while (kred::GetString(1, L"", answer) == kred::kNormal) answers_.push_back(answer);
      return static_cast<int>(kEdNormal);
    });
    krEditor()->addReactor(&log_);
  }
  void TearDown() override {
    krEditor()->removeReactor(&log_);
    KrxTesting::HostTest::TearDown();
  }

  KrApDocument& Document() { return *document_; }

  KrApDocument* document_ = nullptr;
  RunLog log_;
  std::vector<std::wstring> answers_;
};

TEST(LispCommandText, QuotesEachArgumentUpToTheFirstEmptyOne) {
  EXPECT_EQ(KrxUtil::LispCommandText(L"_.REGEN", {}), L"\x03\x03(command \"_.REGEN\")(princ)");
  EXPECT_EQ(KrxUtil::LispCommandText(L"_.XREF", {L"_Reload", L"Base", L""}),
            L"\x03\x03(command \"_.XREF\" \"_Reload\" \"Base\")(princ)");
  EXPECT_EQ(KrxUtil::LispCommandText(L"A", {L"B", L"", L"C"}), L"\x03\x03(command \"A\" \"B\")(princ)");
}

TEST(LispCommandText, NoArgumentCanLeaveItsString) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  };
  Case const cases[] = {
      // Already valid inside a string: unchanged.
      {L"plain text", L"plain text"},
      {L"C:\\\\Drawings\\\\a.dwg", L"C:\\\\Drawings\\\\a.dwg"},
      {L"say \\\"hi\\\"", L"say \\\"hi\\\""},
      {L"C:/Drawings/a.dwg", L"C:/Drawings/a.dwg"},
      {L"", L""},
      // A bare quote would end the string and let the rest run as code.
      {L"x\") (command \"ERASE\" \"ALL", L"x\\\") (command \\\"ERASE\\\" \\\"ALL"},
      // A last backslash would escape the closing quote.
      {L"C:\\\\Drawings\\", L"C:\\\\Drawings\\\\"},
      // A line feed would put the rest on a line of its own, run as a command.
      {L"a\nERASE ALL", L"a\\nERASE ALL"},
      {L"a\r\tb", L"a\\r\\tb"},
      // ETX cancels the running command; other controls go as octal escapes.
      {L"a\x03" L"b\x1b", L"a\\003b\\033"},
      {L"a\\\nb", L"a\\\\\\nb"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(KrxUtil::QuoteLispArgument(c.argument), c.quoted);
  }
}

TEST_F(CommandSendingTest, SendLispCommandRunsTheCommandWithItsArguments) {
  KrxUtil::sendLispCommand(Document(), L"TAKEALL", L"one", std::wstring(L"two words"), KrxUtil::endarg, L"ignored");
  HostSession().RunIdle();
  EXPECT_EQ(log_.expressions, (std::vector<std::wstring>{L"(command \"TAKEALL\" \"one\" \"two words\")(princ)"}));
  EXPECT_EQ(log_.commands, (std::vector<std::wstring>{L"TAKEALL"}));
  EXPECT_EQ(answers_, (std::vector<std::wstring>{L"one", L"two words"}));
  // Sent without echo.
  EXPECT_EQ(CommandLine::Text().find(L"TAKEALL"), std::wstring::npos);
}

TEST_F(CommandSendingTest, AnArgumentCannotStartAnotherCommand) {
  KrxUtil::sendLispCommand(Document(), L"TAKEALL", L"x\") (command \"ERASE\" \"ALL",
                           L"y\n(command \"ERASE\" \"ALL\")", KrxUtil::endarg);
  HostSession().RunIdle();
  // Whatever the host's reader makes of the escaped text, nothing but the
  // command asked for may start.
  EXPECT_THAT(log_.commands, testing::Each(testing::Eq(L"TAKEALL")));
  ASSERT_EQ(log_.expressions.size(), 1u);  // one line: the line feed went escaped
  // The host's reader gives the command the arguments exactly as they were.
  EXPECT_EQ(answers_, (std::vector<std::wstring>{L"x\") (command \"ERASE\" \"ALL", L"y\n(command \"ERASE\" \"ALL\")"}));
}

TEST_F(CommandSendingTest, SendStringToExecuteRunsALineAndMovesTheFocusToTheCommandLine) {
  kredGetKorvDwgView()->SetFocus();
  KrxUtil::sendStringToExecute(Document(), L"TAKEALL a b", true);
  HostSession().RunIdle();
  EXPECT_EQ(log_.commands, (std::vector<std::wstring>{L"TAKEALL"}));
  EXPECT_EQ(answers_, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(kredGetKorvDockCmdLine()->HasFocus());
}

TEST_F(CommandSendingTest, PrintsPlainTextAndMovesTheFocus) {
  CommandLine::Clear();
  KrxUtil::PrintString(L"100% %ls %d");
  KrxUtil::PrintLine(L" done");
  EXPECT_EQ(CommandLine::Text(), L"100% %ls %d done\n");

  kredGetKorvDwgView()->SetFocus();
  KrxUtil::CmdLineSetFocus();
  EXPECT_TRUE(kredGetKorvDockCmdLine()->HasFocus());
}

TEST_F(CommandSendingTest, HostValues) {
  EXPECT_EQ(KrxUtil::FileName(Document()), L"");  // never saved

  KrDbDate date;
  date.setDate(2, 29, 2024);
  date.setTime(23, 59, 58, 999);
  EXPECT_EQ(KrxUtil::ToDateTime(date), Util::DateTime(2024, 2, 29, 23, 59, 58));
  EXPECT_EQ(KrxUtil::ToDateTime(KrDbDate()), Util::DateTime());
}

}  // namespace
