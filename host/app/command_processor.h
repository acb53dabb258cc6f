#pragma once

// The command processor: runs commands of the command stack by name in the
// current document, and host scripts.
//
// Running a command: the editor's reactors hear commandWillStart(name);
// the document (when the command works on one) is locked for write with
// the command's names and an undo group is opened around the command
// (not for UNDO, U, REDO, MREDO); the command runs, reading its answers from
// the input queue (host/app/input.h) and raising its own notifications;
// then the reactors hear commandEnded, commandCancelled or commandFailed,
// with the same name. A command that is cancelled or fails has what it
// changed taken back (its undo group is undone) before that. Afterwards
// the text queued to idle documents runs.
//
// Scripts: one command per line, its answers after it, separated by blanks;
// an answer in double quotes may hold blanks ("" is an empty answer). Blank
// lines and lines starting with ';' are skipped. Answers the command did not
// read are dropped at the end of the line.
//
// The host's commands: NEW, OPEN <file>, CLOSE (asks whether to save a
// modified drawing), SAVE [file], SAVEAS <file>, QSAVE (asks a name for a
// drawing never saved), UNDO [count], U, REDO (one undone group forward),
// MREDO [count | All] (that many, or every undone group; an empty answer is
// one), ERASE <handle>... "" (hexadecimal object ids, or ALL for every
// entity of the model space). UNDO and REDO with nothing left to take back
// or forward print so and end normally. The reference commands (XATTACH,
// -XREF, XREF, INSERT) are host/xref/xref_commands.h's; after UNDO, REDO
// and the roll-back of a failed command, the drawing's references are
// resolved again from what its restored blocks say.
// Main thread only.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"

class KrApDocument;
class KrEdCommandStack;

namespace Korv::App {

struct KORV_HOST_API ScriptResult {
  std::size_t commands = 0;
  std::size_t ended = 0;
  std::size_t cancelled = 0;
  std::size_t failed = 0;
};

class KORV_HOST_API CommandProcessor {
 public:
  // Runs the command with the answers already in the input queue. Answers
  // kEdNormal, kEdCancel or kEdError; kEdError without any notification for
  // a name the command stack does not know, for a command that needs a
  // document while none is open, and while another command runs in the
  // document.
  static int Run(std::wstring const& name);
  // Runs one script line; kEdNormal for a line that holds no command.
  static int RunLine(std::wstring_view line);
  static ScriptResult RunScript(std::wstring_view text);
  // Reads a script file (a host path, UTF-8) and runs it; eDrawingFileNotFound
  // when it cannot be read.
  static Korv::ErrorStatus RunScriptFile(const wchar_t* fileName, ScriptResult& result);

  // Text sent to a document (sendStringToExecute): lines of commands, or
  // expressions "(command "NAME" "answer" ...)" and "(princ)" in the
  // expression language (lispWillStart, the commands, then lispEnded, or
  // lispCancelled for what the host cannot evaluate). ETX characters, which
  // cancel a running command, are skipped: the document is idle when this
  // runs.
  static void Execute(KrApDocument& document, std::wstring const& text);

  // Splits a script line into its words (see above).
  static std::vector<std::wstring> Words(std::wstring_view line);

  // Host-internal: the host's commands, put on the stack by the session.
  static void AddHostCommands(KrEdCommandStack& stack);

  // Host-internal, for CLOSE: ends the running command's hold on its
  // document (undo group, lock), so that it can be closed.
  static void ReleaseDocument();
};

}  // namespace Korv::App

// The name of the command running in the document: eOk; eNoDocument for
// null, eKeyNotFound when none runs (the name is then empty). The text
// stays valid while the command runs.
KORV_HOST_API Korv::ErrorStatus kredGetCommandForDocument(const KrApDocument* document, const wchar_t*& commandName,
                                                          bool global = true);
