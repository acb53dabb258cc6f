/*
 * Runs the host's commands from lines, scripts and queued text, and holds the basic drawing, undo
 * and erase commands. Script and document text is cut into lines; RunLine queues a line's further
 * words as answers and calls Run with the first. Run looks the command up, takes the current
 * document with a lock and an undo group, calls the body, lets go and rolls back what did not end
 * normally. What it holds stands in `running`, which also tells a nested run from the outermost.
 * Expressions in parentheses reach the same Run through Forms and RunExpression.
 */
#include "host/app/command_processor.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/app/app_status.h"
#include "host/app/command_answers.h"
#include "host/app/command_line.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document_manager.h"
#include "host/app/drawing_file_lock.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/object.h"
#include "host/db/undo_controller.h"
#include "host/platform/path_mapping.h"
#include "host/util/file.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"

namespace Korv::App {
namespace {

using Commands::Ask;
using Commands::NotifyEditor;
using Commands::Print;

// The command running now, innermost last (expressions run from queued
// text may start commands in another document).
struct Running {
  // Null when the command started without a document or has already let go of it.
  KrApDocument* document = nullptr;
  bool locked = false;
  bool undoGroup = false;
  // The undo group count before the command's own group was opened; Run compares against it to
  // decide on a rollback.
  std::size_t groupsBefore = 0;
};
std::vector<Running> running;


KrApDocument* Current() {
  KrApDocManager* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}



// Compares text only and resolves nothing: "plans\a.dwg" and "Z:\plans\a.dwg" differ, which is why
// SaveTo makes its path full first.
bool SameFile(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// The cause in a file message "<path>: <cause>", so that a command can name
// the file as the user gave it.
std::wstring CauseIn(std::wstring message, std::wstring const& path) {
  // With the path "Z:\a.dwg", the message "Z:\a.dwg: access denied." gives "access denied". The 2
  // covers the colon and the blank, and trailing full stops go because the callers add their own.
  if (message.compare(0, path.size() + 2, path + L": ") == 0) message.erase(0, path.size() + 2);
  while (!message.empty() && (message.back() == L'.' || message.back() == L'\n')) message.pop_back();
  return message;
}

bool IsFolder(std::wstring const& path) {
  // An exception while reading the attributes counts as "no folder", so that this question never
  // ends the command by itself.
  try {
    return (Util::File::GetAttributes(path) & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } catch (...) {
    return false;
  }
}

// Whether an existing file other than the document's own may be replaced:
// asked, as the host asks before it writes over a file. kEdNormal to go on.
// `shown` names it as the user did.
int AskToReplace(KrApDocument const& document, std::wstring const& path, std::wstring const& shown) {
  if (SameFile(document.fileName(), path) || !Util::File::Exists(path)) return kEdNormal;
  kredInitGet(0, L"Yes No");
  wchar_t* keyword = nullptr;
  std::wstring const prompt = shown + L" already exists. Replace it? [Yes/No] <No>: ";
  int const result = kredGetKword(prompt.c_str(), &keyword);
  std::wstring const answer = keyword != nullptr ? keyword : L"";
  std::free(keyword);
  // A cancel or a failed read goes back unchanged. Enter (kEdNone) passes on and, without the
  // keyword Yes, counts as No, the default the prompt shows.
  if (result != kEdNormal && result != kEdNone) return result;
  if (answer == L"Yes") return kEdNormal;
  Print(L"The drawing was not saved.");
  return kEdCancel;
}

// Saves the document to `fileName` with the save notifications; the
// document takes the new name. Messages name the file as the user gave it.
int SaveTo(KrApDocument& document, std::wstring fileName) {
  // `path` is the name the checks and the save work with, `fileName` the one shown in messages; a
  // change to one has to be made to the other as well.
  std::wstring path = Korv::Platform::FullHostPath(fileName).value_or(fileName);
  // "Z:\plans\" names a folder: saving there would make a hidden ".dwg".
  if (Util::Path::GetFileName(path).empty() || IsFolder(path)) {
    Print(L"Cannot save to " + fileName + L": a folder, not a file name.");
    return kEdError;
  }
  if (Util::Path::GetExtension(path).empty()) {
    path += L".dwg";
    fileName += L".dwg";
  }
  // Asked again because the extension made a new name: "Z:\plans" may be free while "Z:\plans.dwg"
  // is a folder.
  if (IsFolder(path)) {
    Print(L"Cannot save to " + fileName + L": a folder, not a file name.");
    return kEdError;
  }
  KrApDocManager* const manager = krDocManagerPtr();
  for (KrApDocument* const other : manager->documents()) {
    if (other != &document && SameFile(other->fileName(), path)) {
      Print(L"Cannot save to " + fileName + L": it is open in another document.");
      return kEdError;
    }
  }
  if (document.isReadOnly() && SameFile(document.fileName(), path)) {
    Print(L"Cannot save " + fileName +
          (document.isOpenElsewhere() ? L": the drawing is open elsewhere." : L": the drawing is open read-only."));
    return kEdError;
  }
  // Another host's drawing: its lock says so (this document's own file is
  // held by this document).
  if (!SameFile(document.fileName(), path)) {
    // A path without a native form skips the lock check and is left for saveAs to judge.
    std::optional<std::string> const native = Korv::Platform::ToNativePath(path);
    if (native && Korv::App::DrawingFileLock::HeldByAnyone(*native)) {
      Print(L"Cannot save to " + fileName + L": it is open elsewhere.");
      return kEdError;
    }
  }
  // Asked only after the refusals above, so that the user is not questioned about a save that
  // cannot go ahead, and before beginSave, so that the reactors hear nothing of a save the user
  // declined.
  if (int const replace = AskToReplace(document, path, fileName); replace != kEdNormal) return replace;
  KrDbDatabase* const database = document.database();
  NotifyEditor(&KrEditorReactor::beginSave, database, path.c_str());
  Korv::ErrorStatus const status = database->saveAs(path.c_str());
  if (status != Korv::eOk) {
    std::wstring const cause = CauseIn(database->lastFileError(), path);
    Print(L"Cannot save " + fileName + (cause.empty() ? L"." : L": " + cause + L"."));
    NotifyEditor(&KrEditorReactor::abortSave, database);
    return kEdError;
  }
  // Copied before setSavedAs replaces it; the comparison below needs the old name to tell a save
  // under a new name from one in place.
  std::wstring const previous = document.fileName();
  document.setSavedAs(path);
  NotifyEditor(&KrEditorReactor::saveComplete, database, path.c_str());
  if (!SameFile(previous, path)) Korv::App::TellSavedUnderNewName(*database, previous);
  return kEdNormal;
}

int AskAndSave(KrApDocument& document, bool emptyKeepsName) {
  std::wstring name;
  int const result = Ask(L"Save drawing as: ", name);
  if (result != kEdNormal) return result;
  // An empty answer can stand for the present name only if there is one, so an unnamed document is
  // refused even with `emptyKeepsName`.
  if (name.empty()) {
    if (!emptyKeepsName || !document.isNamed()) {
      Print(L"A file name is needed.");
      return kEdError;
    }
    name = document.fileName();
  }
  return SaveTo(document, name);
}

int QuickSave(KrApDocument& document) {
  if (!document.isNamed()) return AskAndSave(document, false);
  return SaveTo(document, document.fileName());
}

int CmdNew() {
  KrApDocument* document = nullptr;
  return krDocManagerPtr()->newDocument(document) == Korv::eOk ? kEdNormal : kEdError;
}

int CmdOpen() {
  std::wstring name;
  int const result = Ask(L"Enter name of drawing to open: ", name);
  if (result != kEdNormal) return result;
  KrApDocument* document = nullptr;
  KrApDocManager* const manager = krDocManagerPtr();
  Korv::ErrorStatus const status = manager->openDocument(name.c_str(), document);
  if (status != Korv::eOk) {
    // The full path is built again only to cut it from the error text, since the message shows the
    // name as typed. When no cause is left, the status number takes its place.
    std::wstring const path = Korv::Platform::FullHostPath(name).value_or(name);
    std::wstring const cause = CauseIn(manager->lastOpenError(), path);
    Print(L"Cannot open " + name + L": " +
          (cause.empty() ? L"status " + std::to_wstring(static_cast<int>(status)) : cause) + L".");
    return kEdError;
  }
  return kEdNormal;
}

int CmdClose() {
  KrApDocument* const document = Current();
  if (document->database()->dbmod() != 0) {
    kredInitGet(0, L"Yes No");
    wchar_t* keyword = nullptr;
    std::wstring const prompt = L"Save changes to " + document->title() + L"? [Yes/No] <Yes>: ";
    int const result = kredGetKword(prompt.c_str(), &keyword);
    std::wstring const answer = keyword != nullptr ? keyword : L"";
    std::free(keyword);
    if (result != kEdNormal && result != kEdNone) return result;
    // Enter means Yes here, unlike in AskToReplace: whatever is not No saves.
    if (answer != L"No") {
      int const saved = QuickSave(*document);
      // A save that failed or was cancelled ends the command before the close, so the changed
      // drawing stays open.
      if (saved != kEdNormal) return saved;
    }
  }
  // Run still holds this document with a lock, an undo group and the active command's name. They
  // have to go before the close, and the cleared entry keeps Run from touching the document
  // afterwards.
  CommandProcessor::ReleaseDocument();
  return krDocManagerPtr()->closeDocument(document) == Korv::eOk ? kEdNormal : kEdError;
}

int CmdSave() { return AskAndSave(*Current(), true); }
int CmdSaveAs() { return AskAndSave(*Current(), true); }
int CmdQSave() { return QuickSave(*Current()); }

// The headless host draws nothing: regenerating tells what it would do.
int CmdRegen() {
  Print(L"Regenerating model.");
  return kEdNormal;
}

int Undo(int count) {
  KrDbDatabase* const database = Current()->database();
  KrDbUndoController* const undo = database->undoController();
  // What undo brought back or took away among the attached drawings is
  // loaded or let go once it is done, however it ends.
  struct Resolve {
    KrDbDatabase& database;
    ~Resolve() { Korv::App::ResolveAfterUndo(database); }
  } const resolve{*database};
  // Running out of groups is no failure: a count of 5 with 3 groups undoes three, says so and ends
  // normally. After another error the groups already undone stay undone, since these commands have
  // no undo group for Run to roll back.
  for (int i = 0; i < count; ++i) {
    Korv::ErrorStatus const status = undo->undo();
    if (status == Korv::eNothingToUndo) {
      Print(L"Everything has been undone.");
      break;
    }
    if (status != Korv::eOk) {
      Print(L"Undo failed (status " + std::to_wstring(static_cast<int>(status)) + L").");
      return kEdError;
    }
  }
  return kEdNormal;
}

int CmdUndo() {
  for (;;) {
    std::wstring answer;
    int const result = Ask(L"Enter the number of operations to undo <1>: ", answer);
    if (result != kEdNormal) return result;
    if (answer.empty()) return Undo(1);
    wchar_t* end = nullptr;
    long const count = std::wcstol(answer.c_str(), &end, 10);
    // The whole answer has to be a number from 1 to 100000: "3x" leaves `end` at the x, "0" and
    // "-2" fail the range, and so does an overflow, which wcstol turns into the largest or
    // smallest long.
    if (end != nullptr && *end == L'\0' && count > 0 && count <= 100000) return Undo(static_cast<int>(count));
    // True ends the command; on false the loop asks again.
    if (InputQueue::Refuse(L"Requires a positive whole number.", L"\"" + answer + L"\" is not a positive whole number")) {
      return kEdError;
    }
  }
}

int CmdU() { return Undo(1); }

// Takes up to `count` undone groups forward again.
int Redo(std::size_t count) {
  KrDbDatabase* const database = Current()->database();
  KrDbUndoController* const undo = database->undoController();
  // Leaves before `resolve` exists, as nothing changes and no attached drawing needs another look.
  if (undo->redoGroupCount() == 0) {
    Print(L"Nothing to redo.");
    return kEdNormal;
  }
  struct Resolve {
    KrDbDatabase& database;
    ~Resolve() { Korv::App::ResolveAfterUndo(database); }
  } const resolve{*database};
  for (std::size_t i = 0; i < count; ++i) {
    Korv::ErrorStatus const status = undo->redo();
    if (status == Korv::eNothingToUndo) {
      Print(L"Everything has been redone.");
      break;
    }
    if (status != Korv::eOk) {
      Print(L"Redo failed (status " + std::to_wstring(static_cast<int>(status)) + L").");
      return kEdError;
    }
  }
  return kEdNormal;
}

int CmdRedo() { return Redo(1); }

int CmdMRedo() {
  for (;;) {
    std::wstring answer;
    int const result = Ask(L"Enter the number of operations to redo or [All] <1>: ", answer);
    if (result != kEdNormal) return result;
    if (answer.empty()) return Redo(1);
    if (Util::Order(answer, L"ALL", Util::kOrdinalOrder, Util::kIgnoreCase) == 0 ||
        Util::Order(answer, L"A", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
      // All becomes the number of groups there are now; if that is 0, Redo says there is nothing
      // to redo.
      return Redo(Current()->database()->undoController()->redoGroupCount());
    }
    wchar_t* end = nullptr;
    long const count = std::wcstol(answer.c_str(), &end, 10);
    if (end != nullptr && *end == L'\0' && count > 0 && count <= 100000) {
      return Redo(static_cast<std::size_t>(count));
    }
    if (InputQueue::Refuse(L"Requires a positive whole number or All.",
                           L"\"" + answer + L"\" is neither a positive whole number nor All")) {
      return kEdError;
    }
  }
}

// Erases each picked entity at once, as it is picked.
int CmdErase() {
  KrDbDatabase* const database = Current()->database();
  std::size_t erased = 0;
  auto eraseOne = [&](KrDbObjectId id) {
    KrDbEntity* entity = nullptr;
    // The database is compared first, so that a typed number cannot reach an entity of another
    // drawing.
    if (id.database() != database || krdbOpenObject(entity, id, KrDb::kForWrite) != Korv::eOk) return false;
    bool const done = entity->erase() == Korv::eOk;
    entity->close();
    if (done) ++erased;
    return done;
  };
  for (;;) {
    std::wstring answer;
    int const result = Ask(L"Select objects: ", answer);
    // A cancel leaves here without the count. Run then rolls back the command's undo group, which
    // brings back the entities erased so far.
    if (result != kEdNormal) return result;
    if (answer.empty()) break;
    if (Util::Order(answer, L"ALL", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
      KrDbBlockTableRecord* space = nullptr;
      if (krdbOpenObject(space, database->modelSpaceId(), KrDb::kForRead) != Korv::eOk) continue;
      // The ids are copied and the space is closed before the first erase, so that nothing is
      // erased while the list's owner is still open for reading.
      std::vector<KrDbObjectId> const ids = space->entityIds();
      space->close();
      for (KrDbObjectId const id : ids) {
        if (!id.isErased()) eraseOne(id);
      }
      continue;
    }
    wchar_t* end = nullptr;
    // Read as hexadecimal: "2A" is 42. Trailing characters, zero or an entity that cannot be
    // erased give a message and the next prompt, not the end of the command.
    unsigned long long const value = std::wcstoull(answer.c_str(), &end, 16);
    if (end == nullptr || *end != L'\0' || value == 0 || !eraseOne(KrDbObjectId::fromValue(value))) {
      Print(L"No entity " + answer + L" to erase.");
    }
  }
  Print(std::to_wstring(erased) + L" erased.");
  return kEdNormal;
}

// Lets go in the reverse order of Run's taking: undo group, lock, active command name. The cleared
// pointer makes a second call do nothing and tells Run that the document was released early.
void EndHold(Running& command) {
  if (command.document == nullptr) return;
  KrApDocManager* const manager = krDocManagerPtr();
  if (command.undoGroup) {
    command.document->database()->undoController()->endUndoGroup();
    command.undoGroup = false;
  }
  if (command.locked) {
    manager->unlockDocument(command.document);
    command.locked = false;
  }
  command.document->setActiveCommand({});
  command.document = nullptr;
}

// A string of the expression language, starting at the opening quote at
// `at`; `at` ends after the closing quote. Backslash escapes are read as the
// language defines them (\" quote, \\ backslash, \n \r \t \e, \ooo octal; a
// backslash before any other character stands for that character), so a
// quote inside an argument never ends the string early. Nothing when the
// string is not closed.
std::optional<std::wstring> QuotedString(std::wstring_view text, std::size_t& at) {
  std::wstring word;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    wchar_t const c = text[i];
    if (c == L'"') {
      at = i + 1;
      return word;
    }
    if (c != L'\\') {
      word += c;
      continue;
    }
    // A backslash at the very end has nothing to escape, and the string counts as not closed.
    if (++i >= text.size()) break;
    wchar_t const escaped = text[i];
    switch (escaped) {
      case L'n':
        word += L'\n';
        break;
      case L'r':
        word += L'\r';
        break;
      case L't':
        word += L'\t';
        break;
      case L'e':
        word += L'\x1b';
        break;
      default:
        if (escaped >= L'0' && escaped <= L'7') {
          unsigned value = 0;
          std::size_t digits = 0;
          // Takes at most three digits: \101 gives 1, then 1*8+0 = 8, then 8*8+1 = 65, the letter
          // A. A fourth digit is an ordinary character.
          while (digits < 3 && i < text.size() && text[i] >= L'0' && text[i] <= L'7') {
            value = value * 8 + static_cast<unsigned>(text[i] - L'0');
            ++i;
            ++digits;
          }
          // The digit loop stops one past the last digit and the outer loop steps on again;
          // without this step back the next character would be lost, even a closing quote.
          --i;
          word += static_cast<wchar_t>(value);
        } else {
          word += escaped;
        }
    }
  }
  return std::nullopt;
}

// Words of an expression "(command "A" "B") (princ)": the top-level forms,
// each a list of its words (quotes removed); nothing when it does not parse.
std::optional<std::vector<std::vector<std::wstring>>> Forms(std::wstring_view text) {
  // The text (command "UNDO" "2") (princ) gives the lists {command, UNDO, 2} and {princ}; () gives
  // an empty list, which RunExpression passes over.
  std::vector<std::vector<std::wstring>> forms;
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && std::iswspace(text[at])) ++at;
  };
  for (skipBlanks(); at < text.size(); skipBlanks()) {
    if (text[at] != L'(') return std::nullopt;
    ++at;
    std::vector<std::wstring> words;
    for (skipBlanks(); at < text.size() && text[at] != L')'; skipBlanks()) {
      if (text[at] == L'"') {
        std::optional<std::wstring> word = QuotedString(text, at);
        if (!word) return std::nullopt;
        words.push_back(std::move(*word));
      } else if (text[at] == L'(') {
        return std::nullopt;  // nested expressions: beyond this host
      } else {
        // A bare word ends at a blank or a parenthesis; a quote inside it is an ordinary
        // character.
        std::size_t const start = at;
        while (at < text.size() && !std::iswspace(text[at]) && text[at] != L')' && text[at] != L'(') ++at;
        words.emplace_back(text.substr(start, at - start));
      }
    }
    // With the last form left open there is no result at all, so the complete forms before it do
    // not run either.
    if (at >= text.size()) return std::nullopt;
    ++at;
    forms.push_back(std::move(words));
  }
  return forms;
}

void RunExpression(std::wstring const& expression) {
  NotifyEditor(&KrEditorReactor::lispWillStart, expression.c_str());
  auto const forms = Forms(expression);
  bool understood = forms.has_value();
  if (understood) {
    for (auto const& form : *forms) {
      if (form.empty()) continue;
      std::wstring const& function = form.front();
      if (Util::Order(function, L"princ", Util::kOrdinalOrder, Util::kIgnoreCase) == 0) continue;
      // A `command` without a command name falls under the same error as an unknown function.
      // Forms that ran before it keep their effect.
      if (Util::Order(function, L"command", Util::kOrdinalOrder, Util::kIgnoreCase) != 0 || form.size() < 2) {
        Print(L"; error: no function definition: " + function);
        understood = false;
        break;
      }
      // Emptied before, so that the command cannot read older answers, and after, so that answers
      // it left do not reach the next one. form[1] is the command's name, and its answers start at
      // form[2].
      InputQueue::Clear();
      for (std::size_t i = 2; i < form.size(); ++i) InputQueue::Push(form[i]);
      CommandProcessor::Run(form[1]);
      InputQueue::Clear();
    }
  } else {
    Print(L"; error: malformed expression");
  }
  // lispEnded says that the expression was understood; how its commands ended is not considered.
  if (understood) {
    NotifyEditor(&KrEditorReactor::lispEnded);
  } else {
    NotifyEditor(&KrEditorReactor::lispCancelled);
  }
}

}  // namespace

void CommandProcessor::ReleaseDocument() {
  // The entry is emptied but stays in `running`, because Run pops it itself.
  if (!running.empty()) EndHold(running.back());
}

void CommandProcessor::AddHostCommands(KrEdCommandStack& stack) {
  struct Entry {
    const wchar_t* name;
    int flags;
    int (*body)();
  };
  // NEW and OPEN have to work with no drawing open. The undo and redo commands take no undo group,
  // since they step through the groups themselves.
  static constexpr Entry kCommands[] = {
      {L"NEW", KrEdCommand::kNoDocument, &CmdNew},
      {L"OPEN", KrEdCommand::kNoDocument, &CmdOpen},
      {L"CLOSE", 0, &CmdClose},
      {L"SAVE", 0, &CmdSave},
      {L"SAVEAS", 0, &CmdSaveAs},
      {L"QSAVE", 0, &CmdQSave},
      {L"UNDO", KrEdCommand::kNoUndoGroup, &CmdUndo},
      {L"U", KrEdCommand::kNoUndoGroup, &CmdU},
      {L"REDO", KrEdCommand::kNoUndoGroup, &CmdRedo},
      {L"MREDO", KrEdCommand::kNoUndoGroup, &CmdMRedo},
      {L"ERASE", 0, &CmdErase},
      {L"REGEN", 0, &CmdRegen},
  };
  for (Entry const& entry : kCommands) {
    stack.addCommand(L"KORV", entry.name, entry.name, entry.flags, KrEdCommand::Body(entry.body));
  }
  for (Korv::App::CommandSet const& set : Korv::App::RegisteredCommandSets()) set.addCommands(stack);
}

int CommandProcessor::Run(std::wstring const& name) {
  KrEdCommandStack const* const stack = krEdCommandStack();
  KrEdCommand const* const command = stack != nullptr ? stack->lookupCmd(name.c_str()) : nullptr;
  if (command == nullptr) {
    Print(L"Unknown command \"" + name + L"\".");
    return kEdError;
  }
  std::wstring const commandName = command->globalName();
  KrApDocument* const document = Current();
  bool const needsDocument = (command->commandFlags() & KrEdCommand::kNoDocument) == 0;
  if (needsDocument && document == nullptr) {
    Print(L"No drawing is open for " + commandName + L".");
    return kEdError;
  }
  // Also refuses a command that needs no document while the current document is busy, because Run
  // would take hold of that document too.
  if (document != nullptr && !document->activeCommand().empty()) {
    Print(L"Command " + document->activeCommand() + L" is still running.");
    return kEdError;
  }

  NotifyEditor(&KrEditorReactor::commandWillStart, commandName.c_str());
  // Pushed even without a document, so that the pop after the run finds this command's entry and
  // `running` shows how deep commands are nested.
  running.push_back({});
  Running& hold = running.back();
  if (document != nullptr) {
    // Kept for the end instead of asking for the current document again, because the command may
    // make another one current, as NEW and OPEN can.
    hold.document = document;
    document->setActiveCommand(commandName);
    // Records whether the lock was granted, so that EndHold gives back only a lock that was taken.
    hold.locked = krDocManagerPtr()->lockDocument(document, KrAp::kDocLockWrite, commandName.c_str(),
                                                  command->localName(), false) == Korv::eOk;
    if ((command->commandFlags() & KrEdCommand::kNoUndoGroup) == 0) {
      KrDbUndoController* const undo = document->database()->undoController();
      hold.groupsBefore = undo->undoGroupCount();
      undo->beginUndoGroup();
      hold.undoGroup = true;
    }
  }

  int result = kEdError;
  try {
    result = command->run();
  } catch (std::exception const& error) {
    Print(L"Command " + commandName + L" failed: " + Util::MakeWideString(std::string_view(error.what())));
    result = kEdError;
  }
  // Another result that a body passes on, such as kEdNone, counts as a failure, so callers and
  // reactors see just three outcomes.
  if (result != kEdNormal && result != kEdCancel) result = kEdError;

  // Read from the vector again, not through `hold`: a command run inside this one may have grown
  // `running` and moved its entries.
  Running finished = running.back();
  running.pop_back();
  if (finished.document != nullptr) {
    // Copied first because EndHold clears the entry. EndHold has to come before the rollback,
    // which needs the command's undo group closed.
    KrApDocument* const held = finished.document;
    bool const undoGroup = finished.undoGroup;
    std::size_t const groupsBefore = finished.groupsBefore;
    EndHold(finished);
    // A cancelled or failed command leaves the drawing as it found it; its
    // changes are rolled back, not kept for redo.
    KrDbUndoController* const undo = held->database()->undoController();
    // The count protects the command before: with 4 groups at the start and 4 now, this command
    // left none and nothing is undone; with 5, the fifth is taken back.
    if (result != kEdNormal && undoGroup && undo->undoGroupCount() > groupsBefore) {
      undo->undo(false);
      Korv::App::ResolveAfterUndo(*held->database());
    }
  }

  if (result == kEdNormal) {
    NotifyEditor(&KrEditorReactor::commandEnded, commandName.c_str());
  } else if (result == kEdCancel) {
    Print(L"*Cancel*");
    NotifyEditor(&KrEditorReactor::commandCancelled, commandName.c_str());
  } else {
    NotifyEditor(&KrEditorReactor::commandFailed, commandName.c_str());
  }
  // A nested command leaves queued work alone until the outermost one has let go of its document.
  if (running.empty()) {
    if (KrApDocManager* const manager = krDocManagerPtr()) manager->runQueued();
  }
  return result;
}

std::vector<std::wstring> CommandProcessor::Words(std::wstring_view line) {
  // The line OPEN "Z:\my plans\a.dwg" gives two words. A quote groups only at the start of a word
  // and knows no escapes, so the backslashes of paths stand; "" gives an empty word, which
  // commands read as an empty answer.
  std::vector<std::wstring> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::iswspace(line[at])) ++at;
    if (at >= line.size()) break;
    if (line[at] == L'"') {
      std::size_t const close = line.find(L'"', at + 1);
      // An unclosed quote takes the rest of the line; `at` then passes the end and the loop stops.
      std::size_t const end = close == std::wstring_view::npos ? line.size() : close;
      words.emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      std::size_t const start = at;
      while (at < line.size() && !std::iswspace(line[at])) ++at;
      words.emplace_back(line.substr(start, at - start));
    }
  }
  return words;
}

int CommandProcessor::RunLine(std::wstring_view line) {
  std::size_t first = 0;
  while (first < line.size() && std::iswspace(line[first])) ++first;
  if (first >= line.size() || line[first] == L';') return kEdNormal;
  std::vector<std::wstring> const words = Words(line);
  if (words.empty()) return kEdNormal;
  InputQueue::ForgetRefusal();
  // Under strict answers a line must say exactly what it means: a quote
  // left open is refused before the command starts, answers the command did
  // not take after it.
  if (InputQueue::Strict() && std::count(line.begin(), line.end(), L'"') % 2 != 0) {
    InputQueue::Refuse(L"Unterminated quote.", L"unterminated quote");
    return kEdError;
  }
  // Drops what an earlier command left unread, so that it is not taken as this command's answers.
  InputQueue::Clear();
  for (std::size_t i = 1; i < words.size(); ++i) InputQueue::Push(words[i]);
  int result = Run(words.front());
  // Under strict answers "UNDO 2 5" undoes two groups and then fails over the unread "5". The
  // command has ended by now, so its changes stay and only the result turns into an error.
  if (InputQueue::Strict() && result != kEdError && InputQueue::Size() > 0) {
    std::wstring left;
    while (std::optional<std::wstring> answer = InputQueue::Next()) {
      left += (left.empty() ? L"\"" : L" \"") + *answer + L"\"";
    }
    InputQueue::Refuse(L"Answers left over: " + left + L".", L"answers left over: " + left);
    result = kEdError;
  }
  InputQueue::Clear();
  return result;
}

ScriptResult CommandProcessor::RunScript(std::wstring_view text) {
  ScriptResult result;
  while (!text.empty()) {
    std::size_t const end = text.find(L'\n');
    std::wstring_view line = text.substr(0, end);
    text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    if (Words(line).empty() || line.find_first_not_of(L" \t") == std::wstring_view::npos ||
        line[line.find_first_not_of(L" \t")] == L';') {
      continue;
    }
    // Blank lines and comments were passed over above, so `commands` is the sum of the three
    // outcomes. A failed line does not stop the script.
    ++result.commands;
    int const outcome = RunLine(line);
    if (outcome == kEdNormal) {
      ++result.ended;
    } else if (outcome == kEdCancel) {
      ++result.cancelled;
    } else {
      ++result.failed;
    }
    // Run starts queued work itself after a command, but not when a line is refused before its
    // command starts; this call covers those lines.
    if (KrApDocManager* const manager = krDocManagerPtr()) manager->runQueued();
  }
  return result;
}

Korv::ErrorStatus CommandProcessor::RunScriptFile(const wchar_t* fileName, ScriptResult& result) {
  result = {};
  if (fileName == nullptr) return Korv::eInvalidInput;
  std::optional<std::string> const native = Korv::Platform::ToNativePath(fileName);
  if (!native) return Korv::eDrawingFileNotFound;
  std::ifstream file(*native, std::ios::binary);
  if (!file) return Korv::eDrawingFileNotFound;
  std::ostringstream content;
  content << file.rdbuf();
  // The status says only that the file was read; how its commands ended stands in `result`.
  result = RunScript(Util::MakeWideString(std::string_view(content.str())));
  return Korv::eOk;
}

void CommandProcessor::Execute(KrApDocument& /*document*/, std::wstring const& text) {
  std::wstring_view rest(text);
  while (!rest.empty()) {
    std::size_t const end = rest.find(L'\n');
    std::wstring line(rest.substr(0, end));
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
    // Dropped wherever it stands in the line, so a \x03 before REGEN does not become part of the
    // command's name.
    std::erase(line, L'\x03');
    std::size_t const first = line.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos) continue;
    if (line[first] == L'(') {
      RunExpression(line.substr(first));
    } else {
      RunLine(line);
    }
  }
}

}  // namespace Korv::App

Korv::ErrorStatus kredGetCommandForDocument(const KrApDocument* document, const wchar_t*& commandName,
                                            bool /*global*/) {
  // Set before the checks, so that the caller has an empty text to read, not a stale pointer, when
  // an error is answered.
  commandName = L"";
  if (document == nullptr) return Korv::eNoDocument;
  if (document->activeCommand().empty()) return Korv::eKeyNotFound;
  commandName = document->activeCommand().c_str();
  return Korv::eOk;
}
