/*
 * Checks the wrappers against a running host session: scripted answers go in through InputQueue,
 * and the returned code and the written argument are compared together. Output arguments mostly
 * start with a marker such as "stale" or "untouched", which shows whether a call emptied, replaced
 * or left them. The length cases sit on both sides of each buffer's limit, and queued expressions
 * are observed through an editor reactor during an idle run.
 */
#include "xrefservice/hostutil/kred.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/editor_reactor.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/platform/scratch_folder.h"
#include "xrefservice/testing/host_session.h"

namespace {

using Korv::App::InputQueue;

class KredTest : public KrxTesting::HostTest {};

// A file whose host path is exactly `length` characters long.
std::wstring FileWithHostPathOfLength(Korv::Platform::Testing::ScratchFolder const& scratch, std::size_t length) {
  std::wstring const base = scratch.Host();
  std::size_t const fixed = base.size() + 1 + 1 + 5;  // "\" folder "\" "f.dwg"
  // For a base of 20 characters and a length of 511, fixed is 27 and folders 484, giving names of
  // 242 and 241. The length must exceed fixed by at least 3, or a folder name comes out empty or
  // the unsigned subtraction wraps.
  std::size_t const folders = length - fixed;         // split over two folders, each short enough for the system
  std::string const first(folders / 2, 'a');
  // The 1 taken off pays for the backslash between the two folders, which fixed does not count.
  std::string const second(folders - folders / 2 - 1, 'b');
  scratch.Write(first + "/" + second + "/f.dwg");
  std::wstring const path =
      base + L"\\" + std::wstring(first.begin(), first.end()) + L"\\" + std::wstring(second.begin(), second.end()) + L"\\f.dwg";
  EXPECT_EQ(path.size(), length);
  return path;
}

TEST_F(KredTest, TextInputIsKeptInTheHostsFixedBuffers) {
  struct Case {
    const char* what;
    std::size_t length;  // of the host's text
    int answer;
    std::size_t kept;
  };
  // The longest keyword that fits a buffer of 132 with its terminator, then the first that does
  // not; both keep 131 characters.
  Case const keywordCases[] = {{"keyword fits", 131, kred::kNormal, 131}, {"keyword cut", 132, kred::kTextCut, 131}};
  for (Case const& c : keywordCases) {
    SCOPED_TRACE(c.what);
    std::wstring const keyword(c.length, L'K');
    // Offers the long word as a keyword, so that the prompt below can accept it.
    kred::InitGet(0, keyword);
    InputQueue::Push(keyword);
    std::wstring got = L"stale";
    EXPECT_EQ(kred::GetKword(L"Option: ", got), c.answer);
    EXPECT_EQ(got, keyword.substr(0, c.kept));
  }

  Case const stringCases[] = {{"string fits", 132, kred::kNormal, 132}, {"string cut", 133, kred::kTextCut, 132}};
  for (Case const& c : stringCases) {
    SCOPED_TRACE(c.what);
    std::wstring const text(c.length, L's');
    InputQueue::Push(text);
    std::wstring got;
    EXPECT_EQ(kred::GetString(1, L"Text: ", got), c.answer);
    EXPECT_EQ(got, text.substr(0, c.kept));
  }

  Korv::Platform::Testing::ScratchFolder const scratch;
  Case const findCases[] = {{"path fits", 511, kred::kNormal, 511}, {"path cut", 512, kred::kTextCut, 511}};
  for (Case const& c : findCases) {
    SCOPED_TRACE(c.what);
    std::wstring const path = FileWithHostPathOfLength(scratch, c.length);
    std::wstring got;
    // The file really exists at that path, so a cut answer comes from the buffer size and not from
    // a failed search.
    EXPECT_EQ(kred::FindFile(path, got), c.answer);
    EXPECT_EQ(got, path.substr(0, c.kept));
  }
}

TEST_F(KredTest, TextInputWithoutTextOrWithoutSuccessLeavesTheArgumentEmpty) {
  // A success without text is no text.
  InputQueue::Push(L"");
  std::wstring text = L"stale";
  EXPECT_EQ(kred::GetString(0, L"Text: ", text), kred::kNoText);
  EXPECT_EQ(text, L"");

  // Nobody answers: the host cancels, and the written argument is emptied.
  text = L"stale";
  EXPECT_EQ(kred::GetKword(L"Option: ", text), kEdCancel);
  EXPECT_EQ(text, L"");

  text = L"stale";
  EXPECT_EQ(kred::FindFile(L"no such file.dwg", text), kEdError);
  EXPECT_EQ(text, L"");
}

TEST_F(KredTest, GetVarChecksTheTypeOfTheValue) {
  short echo = -7;
  // Sets a known value first; echo starts at -7 so that the 0 read back must come from the host.
  EXPECT_EQ(kred::SetVar(L"CMDECHO", short{0}), kred::kNormal);
  EXPECT_EQ(kred::GetVar(L"CMDECHO", echo), kred::kNormal);
  EXPECT_EQ(echo, 0);

  std::wstring text = L"untouched";
  try {
    kred::GetVar(L"CMDECHO", text);
    ADD_FAILURE() << "a short read as a string must throw";
  } catch (std::range_error const& error) {
    EXPECT_STREQ(error.what(), "resbuf.restype is not RTSTR");
  }
  // The type check comes before the assignment, so the throw leaves the argument alone.
  EXPECT_EQ(text, L"untouched");

  echo = 5;
  KrApDocument* document = nullptr;
  // The new document gives DWGNAME the known string that the reads below rely on.
  ASSERT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
  try {
    kred::GetVar(L"DWGNAME", echo);
    ADD_FAILURE() << "a string read as a short must throw";
  } catch (std::range_error const& error) {
    EXPECT_STREQ(error.what(), "resbuf.restype is not RTSHORT");
  }
  EXPECT_EQ(echo, 5);
  EXPECT_EQ(kred::GetVar(L"DWGNAME", text), kred::kNormal);
  EXPECT_EQ(text, L"Drawing1.dwg");

  // A name the host does not know: its answer, the value as it was.
  text = L"untouched";
  echo = 9;
  EXPECT_EQ(kred::GetVar(L"NOSUCHVARIABLE", text), kEdError);
  EXPECT_EQ(kred::GetVar(L"NOSUCHVARIABLE", echo), kEdError);
  EXPECT_EQ(text, L"untouched");
  EXPECT_EQ(echo, 9);

  // Setting passes the host's refusals on.
  EXPECT_EQ(kred::SetVar(L"CMDECHO", std::wstring(L"1")), kEdReject);
  // DWGNAME already holds a string, so this refusal is not about the type, and its code differs
  // from the one above.
  EXPECT_EQ(kred::SetVar(L"DWGNAME", std::wstring(L"x.dwg")), kEdError);
}

// Collects the expressions the host announces, each copied into a string of its own so that the
// log does not depend on the host's pointer after the callback.
class ExpressionLog : public KrEditorReactor {
 public:
  void lispWillStart(const wchar_t* expression) override { expressions.emplace_back(expression); }
  std::vector<std::wstring> expressions;
};

TEST_F(KredTest, QueueExprWrapsTheExpressionInParentheses) {
  KrApDocument* document = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(document), Korv::eOk);
  ExpressionLog log;
  // The checks up to removeReactor are EXPECT, not ASSERT: a failure must not leave the test early
  // with a local log still registered.
  krEditor()->addReactor(&log);
  EXPECT_EQ(kred::QueueExpr(L""), kred::kNormal);
  EXPECT_EQ(kred::QueueExpr(L"princ"), kred::kNormal);
  // QueueExpr only queues; the expressions reach the log while the host runs idle, so the reactor
  // has to stay registered until this returns.
  HostSession().RunIdle();
  krEditor()->removeReactor(&log);
  EXPECT_EQ(log.expressions, (std::vector<std::wstring>{L"()", L"(princ)"}));
}

TEST_F(KredTest, DefunAndUndefPassTheHostsAnswers) {
  EXPECT_EQ(kred::Defun(L"c:krxtest", 3), kred::kNormal);
  EXPECT_EQ(kred::Undef(L"c:krxtest", 3), kred::kNormal);
  // The second removal finds nothing left to undefine, which shows that the first one took effect.
  EXPECT_EQ(kred::Undef(L"c:krxtest", 3), kEdError);
}

}  // namespace
