/*
 * Runs host commands from script lines and checks the result code, the order of the notifications
 * an editor reactor logs, and what is left in drawings, files and system variables. The fixture
 * gives its tests one session, a reactor writing to a shared log, and a scratch folder; the plain
 * tests build their own session. A drawing has to be opened or created before commands that work
 * on one, and the log is cleared just before the step whose notifications are compared. Whether
 * answers are strict is set through static calls and outlives a command, so a test that turns it
 * on turns it off again.
 */
#include "host/app/command_processor.h"

#include <algorithm>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/app/application_services.h"
#include "host/app/command_line.h"
#include "host/app/document_manager.h"
#include "host/app/editor_functions.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/app/system_variables.h"
#include "host/app/test_support.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/host_application_services.h"
#include "host/platform/path_mapping.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"

namespace {

using Korv::App::Testing::Hex;

using Korv::App::CommandProcessor;
using Korv::App::Session;
using Korv::App::Testing::EditorLog;
using Korv::App::Testing::Log;

// A scratch folder on the native disk, as a host path.
class ScratchFolder {
 public:
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and not
  // a pointer to a literal. If the folder has no host path, host_ is empty and File gives names
  // such as "\first.dwg".
  ScratchFolder() {
    char pattern[] = "/tmp/korv-app-XXXXXX";
    native_ = mkdtemp(pattern);
    host_ = Korv::Platform::ToHostPath(native_).value_or(L"");
  }
  ScratchFolder(ScratchFolder const&) = delete;
  ScratchFolder& operator=(ScratchFolder const&) = delete;
  ~ScratchFolder() { std::filesystem::remove_all(native_); }
  // Only joins the names; nothing is created. The name may itself go into a subfolder, as "plans\"
  // does.
  std::wstring File(std::wstring const& name) const { return host_ + L"\\" + name; }
  std::wstring const& host() const { return host_; }

 private:
  // The native form is kept for the removal at the end, which goes through std::filesystem;
  // commands are given the host form.
  std::string native_;
  std::wstring host_;
};

// The fallbacks "?" and -1 are values that no test here expects, so a comparison cannot pass on a
// fallback by accident.
std::wstring StringVar(const wchar_t* name) { return KrRxVariablesDictionary::getString(name, L"?"); }
short ShortVar(const wchar_t* name) { return KrRxVariablesDictionary::getInt16(name, -1); }

class Commands : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    session_.editor().addReactor(&editorLog_);
  }
  void TearDown() override {
    // The reactor has to go here: editorLog_ is destroyed before session_, whose editor would
    // otherwise still have it registered. The base class's TearDown runs while session_ is still
    // alive.
    session_.editor().removeReactor(&editorLog_);
    LedgerTest::TearDown();
  }
  int Run(std::wstring const& line) { return CommandProcessor::RunLine(line); }

  // An entity in the model space of the current drawing.
  KrDbObjectId AddEntity() { return Korv::App::Testing::AddEntity(*session_.documents().curDocument()->database()); }

  Session session_;
  Log log_;
  // Built from log_, so it must stay declared after it: members are initialised in the order of
  // declaration.
  EditorLog editorLog_{log_};
  // Declared last and so destroyed first: the files are removed from disk before the session ends.
  ScratchFolder scratch_;
};

TEST_F(Commands, SaveAsRaisesItsNotificationsInsideTheCommandAndVariablesFollow) {
  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  EXPECT_EQ(StringVar(L"dwgname"), L"Drawing1.dwg");
  EXPECT_EQ(ShortVar(L"DWGTITLED"), 0);
  log_.clear();
  std::wstring const file = scratch_.File(L"first.dwg");
  // The quotes keep the path one answer even if the scratch folder's name held blanks.
  ASSERT_EQ(Run(L"SAVEAS \"" + file + L"\""), kEdNormal);
  // The whole log is compared, so a save notification outside the start and end pair, or an extra
  // one, fails the test.
  EXPECT_EQ(log_, (Log{L"commandWillStart SAVEAS", L"beginSave " + file, L"saveComplete " + file,
                       L"commandEnded SAVEAS"}));
  EXPECT_EQ(StringVar(L"DWGNAME"), L"first.dwg");
  EXPECT_EQ(StringVar(L"DWGPREFIX"), scratch_.host() + L"\\");
  EXPECT_EQ(ShortVar(L"DWGTITLED"), 1);
  EXPECT_TRUE(IsCurrentDwgNamed());

  // A second drawing: the variables follow the current document.
  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  // The numbering goes on from Drawing1 although that drawing has since been saved under another
  // name.
  EXPECT_EQ(StringVar(L"DWGNAME"), L"Drawing2.dwg");
  EXPECT_EQ(ShortVar(L"DWGTITLED"), 0);
  // No answer is given. A new drawing is unmodified, so CLOSE has nothing to ask; a question would
  // have run out of answers and cancelled.
  ASSERT_EQ(Run(L"CLOSE"), kEdNormal);
  EXPECT_EQ(StringVar(L"DWGNAME"), L"first.dwg");

  // Reopened from disk: the same file again opens read-only.
  ASSERT_EQ(Run(L"OPEN " + file), kEdNormal);
  EXPECT_TRUE(session_.documents().curDocument()->isReadOnly());
  // An error and not a cancel: QSAVE is refused, rather than asking for a name and finding no
  // answer.
  EXPECT_EQ(Run(L"QSAVE"), kEdError);
}

TEST_F(Commands, SaveAsAsksBeforeReplacingAnotherFileAndRefusesAFolder) {
  namespace fs = std::filesystem;
  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  std::string const native = Korv::Platform::ToNativePath(scratch_.File(L"other.dwg")).value();
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // first SAVEAS looks at the file.
  std::ofstream(native) << "someone else's";
  // Reads the file afresh at each call, since the checks compare its content before and after it
  // is replaced.
  auto content = [&native] {
    std::ifstream in(native);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Not answered, or answered No: the file stays as it was.
  EXPECT_EQ(Run(L"SAVEAS " + scratch_.File(L"other.dwg")), kEdCancel);
  EXPECT_EQ(Run(L"SAVEAS " + scratch_.File(L"other.dwg") + L" No"), kEdCancel);
  EXPECT_EQ(content(), "someone else's");
  EXPECT_NE(Korv::App::CommandLine::Text().find(L"other.dwg already exists. Replace it? [Yes/No]"), std::wstring::npos);
  EXPECT_EQ(Run(L"SAVEAS " + scratch_.File(L"other.dwg") + L" Yes"), kEdNormal);
  EXPECT_NE(content(), "someone else's");
  // Its own file again is saved without a question.
  EXPECT_EQ(Run(L"SAVEAS " + scratch_.File(L"other.dwg")), kEdNormal);

  // A name with no file part, or one that names a folder, is refused and
  // nothing is written in the folder.
  fs::create_directory(fs::path(native).parent_path() / "plans");
  // The first name ends in a backslash and so has no file part; the second looks like a file name
  // but is the folder just created.
  for (std::wstring const& name : {scratch_.File(L"plans\\"), scratch_.File(L"plans")}) {
    EXPECT_EQ(Run(L"SAVEAS \"" + name + L"\""), kEdError) << Util::MakeNarrowString(name);
  }
  EXPECT_TRUE(fs::is_empty(fs::path(native).parent_path() / "plans"));
}

TEST_F(Commands, OpenAndSaveFailuresNameTheFileAsGivenAndTheCause) {
  // Gives the last line printed. For "a\nb\n" the final newline is dropped, the last one left is
  // at 1, and the text from 2 on is "b". With a single line rfind gives npos, and npos + 1 is 0,
  // so the whole text is returned. Something must have been printed, as pop_back needs a non-empty
  // string.
  auto lastLine = [] {
    std::wstring text = Korv::App::CommandLine::Text();
    text.pop_back();
    return text.substr(text.rfind(L'\n') + 1);
  };
  // With its extension the name has 304 characters, more than the 255 bytes that Linux file
  // systems commonly allow for one name.
  std::wstring const longName = scratch_.File(std::wstring(300, L'a') + L".dwg");
  EXPECT_EQ(Run(L"OPEN " + longName), kEdError);
  EXPECT_EQ(lastLine(), L"Cannot open " + longName + L": cannot be read: file name too long.");

  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  std::string const native = Korv::Platform::ToNativePath(scratch_.File(L"kept.dwg")).value();
  std::ofstream(native) << "kept";
  // Replaces the permissions with read for the owner alone, which takes the write permission away.
  std::filesystem::permissions(native, std::filesystem::perms::owner_read);
  // Forward slashes make the typed path differ from the host's usual form, so the message shows
  // whether it repeats the name as given.
  std::wstring asGiven = scratch_.File(L"kept.dwg");
  std::replace(asGiven.begin(), asGiven.end(), L'\\', L'/');
  // Yes is supplied so that a missing answer to the replace question cannot be what ends the
  // command.
  EXPECT_EQ(Run(L"SAVEAS " + asGiven + L" Yes"), kEdError);
  EXPECT_EQ(lastLine(), L"Cannot save " + asGiven + L": is read-only.");
}

TEST_F(Commands, CancelledAndFailedCommandsTakeTheirChangesBack) {
  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  KrDbObjectId const a = AddEntity();
  KrDbObjectId const b = AddEntity();
  log_.clear();
  // The answer ^C stands for a cancel and ^E, below, for an input error. Both come after an entity
  // was named, so the roll-back is tested with a selection already begun.
  EXPECT_EQ(Run(L"ERASE " + Hex(a) + L" ^C"), kEdCancel);
  EXPECT_EQ(log_, (Log{L"commandWillStart ERASE", L"commandCancelled ERASE"}));
  EXPECT_FALSE(a.isErased());
  EXPECT_EQ(Run(L"ERASE " + Hex(b) + L" ^E"), kEdError);
  EXPECT_FALSE(b.isErased());
  // The empty answer ends the list of entities; without it the command would ask for another and
  // be cancelled.
  EXPECT_EQ(Run(L"ERASE " + Hex(a) + L" \"\""), kEdNormal);
  EXPECT_TRUE(a.isErased());
  EXPECT_EQ(Run(L"ERASE ALL \"\""), kEdNormal);
  EXPECT_TRUE(b.isErased());
  // Undo takes the commands back one at a time.
  EXPECT_EQ(Run(L"U"), kEdNormal);
  // U takes back ERASE ALL alone. The entity a was erased by the command before it, in an undo
  // group of its own, and comes back only with UNDO 1.
  EXPECT_FALSE(b.isErased());
  EXPECT_TRUE(a.isErased());
  EXPECT_EQ(Run(L"UNDO 1"), kEdNormal);
  EXPECT_FALSE(a.isErased());
  // Running out of answers is a cancel: nobody is there to answer.
  EXPECT_EQ(Run(L"ERASE " + Hex(a)), kEdCancel);
  EXPECT_FALSE(a.isErased());
}

TEST_F(Commands, RefusedBeforeTheyStartTellNothing) {
  log_.clear();
  EXPECT_EQ(Run(L"NOSUCHCOMMAND"), kEdError);
  EXPECT_EQ(Run(L"ERASE"), kEdError);  // no drawing open
  EXPECT_TRUE(log_.empty());
  // OPEN needs no current drawing, so unlike the two lines above it does start, and its failure is
  // told to the reactors.
  EXPECT_EQ(Run(L"OPEN Z:\\no\\such.dwg"), kEdError);
  // The database made for the drawing is already gone when commandFailed is heard.
  EXPECT_EQ(log_, (Log{L"commandWillStart OPEN", L"beginDwgOpen Z:\\no\\such.dwg", L"databaseConstructed",
                       L"databaseToBeDestroyed", L"commandFailed OPEN"}));
}

TEST_F(Commands, ScriptsAndQueuedExpressions) {
  std::wstring const file = scratch_.File(L"s.dwg");
  Korv::App::ScriptResult const result =
      CommandProcessor::RunScript(L"; a comment\nnew\n\n_SAVEAS " + file + L"\r\nREDO\nOPEN\n");
  // The comment and the blank line do not count, which leaves new, _SAVEAS, REDO and OPEN. The
  // names also show that lower case, a leading underscore and a line ending in \r\n are accepted.
  EXPECT_EQ(result.commands, 4u);
  EXPECT_EQ(result.ended, 3u);      // REDO with nothing to redo says so and ends
  EXPECT_EQ(result.failed, 0u);
  EXPECT_EQ(result.cancelled, 1u);  // OPEN without a file name
  log_.clear();
  KrApDocument* const document = session_.documents().curDocument();
  session_.documents().sendStringToExecute(document, L"\x03\x03(command \"ERASE\" \"ALL\" \"\")(princ)\n", false,
                                           false, false);
  // Sending only queues the text; nothing runs until the session is idle.
  EXPECT_TRUE(log_.empty());
  session_.RunIdle();
  // The ETX characters and the final newline are not part of the logged text, and one lisp pair
  // encloses both expressions.
  EXPECT_EQ(log_, (Log{L"lispWillStart (command \"ERASE\" \"ALL\" \"\")(princ)", L"commandWillStart ERASE",
                       L"commandEnded ERASE", L"lispEnded"}));
  log_.clear();
  kds_queueexpr(L"(vl-load-com)");
  session_.RunIdle();
  // lispCancelled takes the place of lispEnded; the two do not both come.
  EXPECT_EQ(log_, (Log{L"lispWillStart (vl-load-com)", L"lispCancelled"}));
}

TEST_F(Commands, InputFunctionsReadTheQueue) {
  using Korv::App::InputQueue;
  // The first call takes "n", which is enough to mean No. The second goes through "maybe" and the
  // empty answer, refusing both, and ends at ^C.
  for (const wchar_t* answer : {L"n", L"maybe", L"", L"^C"}) InputQueue::Push(answer);
  wchar_t* text = nullptr;
  kredInitGet(0, L"Yes No");
  EXPECT_EQ(kredGetKword(L"? ", &text), kEdNormal);
  EXPECT_STREQ(text, L"No");
  // The keyword is allocated for the caller, who has to free it.
  std::free(text);
  kredInitGet(kInitGetNoNull, L"Yes No");  // "maybe" is refused, "" too
  EXPECT_EQ(kredGetKword(L"? ", &text), kEdCancel);
  // The pointer still held the freed "No" before this call; a cancel sets it to null, so it is not
  // left dangling.
  EXPECT_EQ(text, nullptr);
  // A backslash is an ordinary character and does not escape the quote or letter after it, and a
  // pair of quotes gives an empty word instead of none.
  EXPECT_EQ(CommandProcessor::Words(L"SAVEAS \"Z:\\a b\\c.dwg\" \"\" x"),
            (std::vector<std::wstring>{L"SAVEAS", L"Z:\\a b\\c.dwg", L"", L"x"}));
  EXPECT_TRUE(Korv::App::CommandLine::Text().find(L"Invalid option keyword.") != std::wstring::npos);
}

// A leading underscore asks for the language-independent keyword; it is a
// prefix of the answer, not a keyword of its own.
TEST_F(Commands, AKeywordMayCarryTheGlobalPrefix) {
  using Korv::App::InputQueue;
  struct Case {
    const wchar_t* answer;
    int result;
    const wchar_t* keyword;
  };
  // Strict, so that a refused keyword gives kEdError at once. Otherwise the next answer would be
  // tried, and the empty queue would end the call as a cancel.
  InputQueue::SetStrict(true);
  // One underscore is taken off the front: "_y" leaves "y", short for Yes, while "_" leaves
  // nothing and "__No" leaves "_No", which matches no keyword. An underscore at the end is not a
  // prefix.
  for (Case const& c : {Case{L"_No", kEdNormal, L"No"}, Case{L"_y", kEdNormal, L"Yes"},
                        Case{L"_", kEdError, nullptr}, Case{L"__No", kEdError, nullptr},
                        Case{L"No_", kEdError, nullptr}}) {
    SCOPED_TRACE(Util::MakeNarrowString(c.answer));
    InputQueue::Push(c.answer);
    kredInitGet(0, L"Yes No");
    wchar_t* text = nullptr;
    EXPECT_EQ(kredGetKword(L"? ", &text), c.result);
    if (c.keyword != nullptr) {
      EXPECT_STREQ(text, c.keyword);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    std::free(text);
  }
  // Reached even when a case fails, as EXPECT checks do not leave the test. Left on, the setting
  // would carry over into the commands below.
  InputQueue::SetStrict(false);
  // So do the commands that read a keyword among other answers.
  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  KrDbObjectId const a = AddEntity();
  EXPECT_EQ(Run(L"ERASE _all \"\""), kEdNormal);
  EXPECT_TRUE(a.isErased());
  // MREDO needs an undone group to bring forward, so the erase is taken back first.
  ASSERT_EQ(Run(L"U"), kEdNormal);
  ASSERT_FALSE(a.isErased());
  EXPECT_EQ(Run(L"MREDO _All"), kEdNormal);
  EXPECT_TRUE(a.isErased());
}

// Strict answers (a script's): a refused answer fails the command at once,
// with the reason, instead of being taken as the next try; a line must not
// leave a quote open nor answers over.
TEST_F(Commands, StrictAnswersFailTheLineWithTheReason) {
  using Korv::App::InputQueue;
  ASSERT_EQ(Run(L"NEW"), kEdNormal);
  KrDbObjectId const a = AddEntity();
  ASSERT_EQ(Run(L"ERASE " + Hex(a) + L" \"\""), kEdNormal);
  struct Case {
    std::wstring line;
    std::wstring refusal;
  };
  InputQueue::SetStrict(true);
  // The cases share one drawing and run in order. The erase above has modified it, so CLOSE asks
  // its question; the refusal of "Maybe" must leave the drawing open, because the last case still
  // needs it for U.
  for (Case const& c : {Case{L"UNDO abc 1", L"\"abc\" is not a positive whole number"},
                        Case{L"MREDO x", L"\"x\" is neither a positive whole number nor All"},
                        Case{L"CLOSE Maybe Yes", L"invalid keyword \"Maybe\" (Yes, No)"},
                        Case{L"SAVEAS \"unclosed.dwg", L"unterminated quote"},
                        Case{L"U extra", L"answers left over: \"extra\""}}) {
    SCOPED_TRACE(Util::MakeNarrowString(c.line));
    EXPECT_EQ(Run(c.line), kEdError);
    EXPECT_EQ(InputQueue::Refusal(), c.refusal);
  }
  InputQueue::SetStrict(false);
  // "U extra" ran before its answers were found over; the other lines did
  // nothing: the erase was undone once.
  EXPECT_FALSE(a.isErased());
  // Not strict: the next answer is the next try.
  EXPECT_EQ(Run(L"ERASE " + Hex(a) + L" \"\""), kEdNormal);
  // The same line as the first strict case: here "abc" is passed over and 1 is taken as the count.
  EXPECT_EQ(Run(L"UNDO abc 1"), kEdNormal);
  EXPECT_FALSE(a.isErased());
  // An answer was turned down on the way, yet no refusal is kept, because the command went on to
  // succeed.
  EXPECT_TRUE(InputQueue::Refusal().empty());
}

TEST(SystemVariables, TypesSettingAndRefusals) {
  Session session;
  KrApDocument* document = nullptr;
  session.documents().newDocument(document);
  struct Case {
    const wchar_t* name;
    short type;
  };
  for (Case const c : {Case{L"DWGPREFIX", kResString}, Case{L"DWGNAME", kResString}, Case{L"REFEDITNAME", kResString},
                       Case{L"DWGTITLED", kResShort}, Case{L"DBMOD", kResShort}, Case{L"CMDECHO", kResShort},
                       Case{L"SDI", kResShort}, Case{L"REFPATHTYPE", kResShort}}) {
    KrResBuf value;
    ASSERT_EQ(kredGetVar(c.name, &value), kEdNormal);
    EXPECT_EQ(value.type, c.type);
    // Text values are allocated for the caller; the short ones own nothing to free.
    if (value.type == kResString) std::free(value.value.text);
  }
  Log log;
  EditorLog editorLog(log);
  session.editor().addReactor(&editorLog);
  EXPECT_EQ(KrRxVariablesDictionary::setInt16(L"cmdecho", 0), kEdNormal);
  // The name was given in lower case, but the reactor hears the variable's own spelling.
  EXPECT_EQ(log, (Log{L"sysVarWillChange CMDECHO", L"sysVarChanged CMDECHO"}));
  EXPECT_EQ(KrRxVariablesDictionary::getInt16(L"CMDECHO", 9), 0);
  log.clear();
  // kEdReject answers a value that does not fit a variable that can be set; kEdError answers a
  // variable that is read-only or unknown.
  EXPECT_EQ(KrRxVariablesDictionary::setInt16(L"CMDECHO", 2), kEdReject);  // out of range
  EXPECT_EQ(KrRxVariablesDictionary::setInt16(L"DWGTITLED", 1), kEdError);  // read-only
  EXPECT_EQ(KrRxVariablesDictionary::setInt16(L"NOSUCHVAR", 1), kEdError);
  KrResBuf text;
  text.type = kResString;
  text.value.text = const_cast<wchar_t*>(L"x");
  EXPECT_EQ(kredSetVar(L"SDI", &text), kEdReject);  // wrong type
  // The four refused settings must not have reached the reactor, not even with sysVarWillChange.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(KrRxVariablesDictionary::getInt16(L"REFPATHTYPE", 9), 1);
  // 77 marks the buffer, to show that a failed read leaves its contents alone.
  KrResBuf untouched;
  untouched.type = kResShort;
  untouched.value.shortValue = 77;
  EXPECT_EQ(kredGetVar(L"NOSUCHVAR", &untouched), kEdError);
  EXPECT_EQ(untouched.value.shortValue, 77);
  session.editor().removeReactor(&editorLog);
  session.documents().closeDocument(document);
  EXPECT_EQ(kredGetVar(L"DWGNAME", &untouched), kEdError);  // no document
}

// Opening and closing many small drawings: nothing is left behind and the
// time per document does not grow with the number of documents handled.
TEST(Speed, AThousandDocumentsOpenAndClose) {
  // Declared first and so destroyed last, after the session and the scratch folder are gone.
  Korv::Testing::NoOpenObjects const ledger;
  ScratchFolder const scratch;
  Session session;
  std::wstring const file = scratch.File(L"small.dwg");
  ASSERT_EQ(CommandProcessor::RunLine(L"NEW"), kEdNormal);
  ASSERT_EQ(CommandProcessor::RunLine(L"SAVEAS " + file), kEdNormal);
  ASSERT_EQ(CommandProcessor::RunLine(L"CLOSE"), kEdNormal);
  using Clock = std::chrono::steady_clock;
  constexpr int kCount = 1000;
  std::vector<double> first;
  std::vector<double> last;
  for (int i = 0; i < kCount; ++i) {
    auto const start = Clock::now();
    KrApDocument* document = nullptr;
    ASSERT_EQ(session.documents().openDocument(file.c_str(), document), Korv::eOk);
    ASSERT_EQ(session.documents().closeDocument(document), Korv::eOk);
    (i < kCount / 2 ? first : last).push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // Medians, so that a busy machine's pauses do not count.
  auto median = [](std::vector<double> times) {
    // Only the middle element has to be in place: of 500 times, the one at index 250 in sorted
    // order. The vector is taken by value because this reorders it.
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
  };
  double const early = median(first);
  double const late = median(last);
  // Comparing the two halves of one run makes the check independent of the machine's speed: with
  // 100 us early, a late median below 200 us passes.
  double const ratio = late / early;
  RecordProperty("first_500_us_per_document", static_cast<int>(early));
  RecordProperty("last_500_us_per_document", static_cast<int>(late));
  std::printf("open+close: first 500 %.1f us/document, last 500 %.1f us/document (medians), ratio %.2f\n", early, late,
              ratio);
  EXPECT_LT(ratio, 2.0);
  EXPECT_EQ(session.documents().documentCount(), 0u);
}

}  // namespace

namespace {

TEST(ApplicationServices, SymbolNamesAndSessionState) {
  KrDbSymbolUtilities const* const symbols = KrDbSymbolUtilities::servicesPtr();
  for (const wchar_t* good : {L"Layer 1", L"A-B_c$"}) EXPECT_EQ(symbols->validateSymbolName(good, false), Korv::eOk);
  for (const wchar_t* bad : {L"", L" lead", L"a<b", L"a:b", L"tab\there", L"x|y"}) {
    EXPECT_EQ(symbols->validateSymbolName(bad, false), Korv::eInvalidKey) << Util::MakeNarrowString(std::wstring_view(bad));
  }
  // The same name was refused above; the second argument is what allows the vertical bar.
  EXPECT_EQ(symbols->validateSymbolName(L"x|y", true), Korv::eOk);

  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  {
    // The braces end this session before the next begins. What is set through the services here
    // must not be seen in the second session, although the same services pointer is used for both.
    Session const session;
    services->enableMessageDisplay(false);
    services->setRemoteFile(L"Z:\\tmp\\a.dwg", L"https://example.org/p/a.dwg");
    services->setInternalVariable(L"prefs", 0);
  }
  Session const session;
  EXPECT_EQ(services->readyToDisplayMessages(), 1);
  EXPECT_FALSE(services->isRemoteFile(L"Z:\\tmp\\a.dwg", nullptr, 0));
  // Neither this start value nor the 0 set in the first session can be mistaken for the expected
  // 2.
  short prefs = -1;
  EXPECT_TRUE(services->getInternalVariable(L"prefs", prefs));
  EXPECT_EQ(prefs, 2);
  services->setRemoteFile(L"Z:\\tmp\\a.dwg", L"https://example.org/p/a.dwg");
  wchar_t url[12];
  EXPECT_TRUE(services->isRemoteFile(L"Z:\\tmp\\a.dwg", url, 12));
  EXPECT_STREQ(url, L"https://exa");  // cut to the buffer
}

}  // namespace
