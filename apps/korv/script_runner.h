#pragma once

// Host commands for korv run and korv shell: one command per line with its
// answers (the host's script language, host/app/command_processor.h), run
// in the current document. korv itself knows one more line, QUIT (or EXIT),
// which ends the script or the shell.

#include <istream>
#include <ostream>
#include <string>

namespace Korv::Cli {

// Runs every line of `in` in turn. `name` names the script in messages
// ("plan.scr", "<stdin>"). Answers are strict: an answer a command refuses
// (a mistyped keyword, a value it cannot take), an unterminated quote or
// answers left over fail the line. Stops at the first line that fails (an
// unknown command, a command that ends in failure) and throws Failure
// "<name>:<line>: <command>: <why>" ("<command> failed" when the host
// says no more);
// a cancelled command is not a failure.
// The host's own messages go to `messages` as they are written.
void RunScript(std::istream& in, std::string const& name, std::ostream& messages);

// Reads lines from `in` until its end or QUIT, showing `prompt` on `out`
// before each when `interactive` (answers are strict when it is not); a
// failing command is reported by the host and the shell goes on. The host's
// messages go to `out`.
void RunShell(std::istream& in, std::ostream& out, bool interactive);

}  // namespace Korv::Cli
