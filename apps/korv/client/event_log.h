#pragma once

// korv playing the add-in's part for events: it hooks every event the
// module raises on its own (the change monitor's, the document, editor and
// reference-edit events) and writes one line per event raised.
//
// Text lines: "<source>.<event>" and the event's arguments, separated by
// blanks. Sources: document, editor, refedit, monitor. Arguments:
//   a document         its path (or its name, "Drawing1.dwg", before it is saved)
//   a database         its document's path or name; "-" for none
//   a text             as it stands; in double quotes when it is empty or
//                      holds blanks, quotes, commas or brackets, with " and
//                      \ written \" and \\ inside the quotes
//   records            [<record>, <record>, ...]; a record is
//                      <type> <name> <path> <status> (name "-" when it has
//                      none, status "-" when it is not set)
//   record pairs       [<old record> -> <new record>, ...]
//   a variable change  the variable's name and "ok" or "failed"
// Paths are shown as everywhere in korv (native, or host paths with
// --host-paths). --json writes one JSON object per line instead:
// {"source": ..., "event": ..., <arguments by name>}.
//
// Not copyable. Detach() before the module goes (HostRuntime's end does it
// for the module's side too; Detach is safe either way).

#include <ostream>
#include <string>

#include "apps/korv/module_client.h"
#include "apps/korv/path_display.h"

namespace Attachment {
class FileData;
}

namespace Korv::Cli {

class ModuleEventLog final : public EventLog {
 public:
  ModuleEventLog(std::ostream& out, PathDisplay const& paths, bool json);
  ModuleEventLog(ModuleEventLog const&) = delete;
  ModuleEventLog& operator=(ModuleEventLog const&) = delete;
  ~ModuleEventLog() override;

  void Attach() override;
  void Detach() override;
  std::size_t linesWritten() const noexcept override { return lines_; }

  // korv watch's own lines, in the same format: "<source>.<event>" with
  // the one record, and for a rename the file's new path after it
  // ("file" in JSON); or with a folder's path ("folder" in JSON).
  void WriteRecordLine(char const* source, char const* event, Attachment::FileData const& record,
                       std::wstring const* file = nullptr);
  void WriteFolderLine(char const* source, char const* event, std::wstring const& folder);
  // While muted, events are not written: korv's own steps between two
  // changes (making a drawing current to ask about it) are not news.
  void SetMuted(bool muted) noexcept { muted_ = muted; }

 private:
  struct Line;
  void Write(Line const& line);

  std::ostream& out_;
  PathDisplay const& paths_;
  bool json_;
  bool muted_ = false;
  std::size_t lines_ = 0;
};

}  // namespace Korv::Cli
