/*
 * Turns events raised by the host and the module into printed lines, as plain text or as JSON.
 * Attach hooks handlers on those of the four event sources that exist at that moment. Each handler
 * builds a Line, whose chained calls add arguments in both forms, and hands it to Write, which
 * prints one of them. WriteRecordLine and WriteFolderLine send a caller's own lines the same way,
 * so muting and counting apply to them too. The handlers hold a raw pointer to the log, so Detach
 * must run before the log is gone; the destructor calls it.
 */
#include "apps/korv/client/event_log.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/document_source.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/ref_edit_source.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object.h"
#include "host/util/strings.h"
#include "xrefservice/records/file_data.h"
#include "apps/korv/dependency_tree.h"

namespace Korv::Cli {

namespace {

using Json = nlohmann::ordered_json;

// These names go into both output forms as a record's type, so renaming one changes what readers
// of the lines have to match.
char const* FileTypeName(Attachment::FileType::Enum type) {
  using T = Attachment::FileType;
  // There is no default label: a value outside the list leaves the switch and becomes "Unknown",
  // so a new kind needs a case here to get its name.
  switch (type) {
    case T::ActiveDwg: return "ActiveDwg";
    case T::Xref: return "Xref";
    case T::RasterImage: return "RasterImage";
    case T::DwfUnderlay: return "DwfUnderlay";
    case T::DgnUnderlay: return "DgnUnderlay";
    case T::DataLink: return "DataLink";
    case T::DataExtractionLink: return "DataExtractionLink";
    case T::PdfUnderlay: return "PdfUnderlay";
    case T::PointCloud: return "PointCloud";
    case T::PointCloudEx: return "PointCloudEx";
    case T::Other: return "Other";
    case T::PLModel: return "PLModel";
  }
  return "Unknown";
}

// Gives the text back unchanged when it can stand as one word between blanks, else in double
// quotes with escapes. A backslash alone does not call for quotes, but it is doubled inside them:
// a\b stays a\b, while a\b c becomes "a\\b c". Bytes above 0x7F pass through unescaped.
std::string Quoted(std::string const& text) {
  // Empty text counts as not plain, so it shows as "" instead of vanishing between two blanks.
  bool plain = !text.empty();
  // Taken as unsigned char because a signed one would make bytes from 0x80 up negative, and they
  // would then pass the test c <= ' ' and force quotes.
  for (unsigned char const c : text) {
    if (c <= ' ' || c == '"' || c == ',' || c == '[' || c == ']' || c == 0x7F) plain = false;
  }
  if (plain) return text;
  std::string quoted = "\"";
  for (unsigned char const c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      // A raw line break here would spread one event over two lines and break the rule of one line
      // per event.
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < ' ' || c == 0x7F) {
      static char const digits[] = "0123456789abcdef";
      // Two hex digits, high half first: 0x1B splits into 1 and 11 and is written \x1b, a carriage
      // return becomes \x0d.
      quoted += "\\x";
      quoted += digits[c >> 4];
      quoted += digits[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

}  // namespace

// One event line: its source, its name and its arguments, each with the
// name --json gives it, its JSON value and its text.
struct ModuleEventLog::Line {
  struct Argument {
    std::string key;
    Json value;
    std::string text;
  };
  std::string source;
  std::string event;
  std::vector<Argument> arguments;
  // Borrowed from the log, which itself holds only a reference, so the PathDisplay has to outlive
  // both.
  PathDisplay const* paths;

  // A null pointer and an empty text both read "" in the text form; JSON keeps them apart as null
  // and "". Like the other adders it returns the line itself, so calls chain on a temporary that
  // lives until the enclosing Write call is done.
  Line& Text(std::string key, wchar_t const* text) {
    std::string const narrow = text == nullptr ? std::string() : Util::MakeNarrowString(std::wstring_view(text));
    arguments.push_back({std::move(key), text == nullptr ? Json(nullptr) : Json(narrow), Quoted(narrow)});
    return *this;
  }
  Line& Path(std::string key, std::wstring const& path) {
    std::string const shown = paths->Show(path);
    arguments.push_back({std::move(key), Json(shown), Quoted(shown)});
    return *this;
  }
  Line& Document(KrApDocument const& document) {
    if (document.isNamed()) return Path("document", document.fileName());
    std::string const title = Util::MakeNarrowString(document.title());
    arguments.push_back({"document", Json(title), Quoted(title)});
    return *this;
  }
  // Looks for a name in a fixed order: the database's own file name, its document's file name, its
  // document's title, then "(unnamed)". A null database gives "-" in text and null in JSON.
  Line& Database(std::string key, KrDbDatabase const* database) {
    if (database == nullptr) {
      arguments.push_back({std::move(key), Json(nullptr), "-"});
      return *this;
    }
    if (!database->fileName().empty()) return Path(std::move(key), database->fileName());
    KrApDocManager* const manager = krDocManagerPtr();
    KrApDocument const* const document = manager != nullptr ? manager->document(database) : nullptr;
    // A database being made has no file name yet; its document has.
    if (document != nullptr && document->isNamed()) return Path(std::move(key), document->fileName());
    std::string const name = document != nullptr ? Util::MakeNarrowString(document->title()) : "(unnamed)";
    arguments.push_back({std::move(key), Json(name), Quoted(name)});
    return *this;
  }
  // Builds both forms of one record together so that they cannot drift apart. An empty name is "-"
  // in the text but "" in JSON, and an unset status is "-" against null. An Xref named plan at
  // /p/plan.dwg without a status reads: Xref plan /p/plan.dwg -
  std::pair<Json, std::string> Record(Attachment::FileData const& record) const {
    Json json;
    json["type"] = FileTypeName(record.FileType());
    std::string const name = Util::MakeNarrowString(record.DisplayName());
    json["name"] = name;
    std::string const path = paths->Show(record.FullFileName());
    json["path"] = path;
    std::string status = "-";
    if (record.IsFileDataStatusSet()) {
      status = StatusName(record.FileDataStatus());
      json["status"] = status;
    } else {
      json["status"] = nullptr;
    }
    return {std::move(json), std::string(FileTypeName(record.FileType())) + " " + (name.empty() ? "-" : Quoted(name)) +
                                 " " + (path.empty() ? "\"\"" : Quoted(path)) + " " + status};
  }
  Line& Records(Events::ChangeMonitor::Records const& records) {
    Json list = Json::array();
    std::string text = "[";
    for (Attachment::FileData const& record : records) {
      auto [json, shown] = Record(record);
      list.push_back(std::move(json));
      // The text starts as "[", so a size above 1 means a record already stands there and a
      // separator is due; an empty list ends as "[]".
      if (text.size() > 1) text += ", ";
      text += shown;
    }
    arguments.push_back({"records", std::move(list), text + "]"});
    return *this;
  }
  Line& Pairs(Events::ChangeMonitor::RecordPairs const& pairs) {
    Json list = Json::array();
    std::string text = "[";
    for (auto const& [before, after] : pairs) {
      auto [oldJson, oldText] = Record(before);
      auto [newJson, newText] = Record(after);
      Json pair;
      pair["old"] = std::move(oldJson);
      pair["new"] = std::move(newJson);
      list.push_back(std::move(pair));
      // Same separator test as in Records: only the opening bracket is there before the first
      // pair.
      if (text.size() > 1) text += ", ";
      text += oldText + " -> " + newText;
    }
    arguments.push_back({"pairs", std::move(list), text + "]"});
    return *this;
  }
  Line& Value(std::string key, Json value, std::string text) {
    arguments.push_back({std::move(key), std::move(value), std::move(text)});
    return *this;
  }
  Line& Object(KrDbObjectId id) {
    // A reference's block shows by its name; any other object by its id.
    KrDbBlockTableRecord* record = nullptr;
    // Opening also fails for an object that is not a block table record, which then falls through
    // to the id below. Once the open succeeds the record must be closed, and the name is copied
    // before that because text only points at it.
    if (!id.isNull() && krdbOpenObject(record, id, KrDb::kForRead, true) == Korv::eOk) {
      std::wstring name;
      const wchar_t* text = nullptr;
      if (record->getName(text) == Korv::eOk && text != nullptr) name = text;
      record->close();
      return Text("block", name.c_str());
    }
    // A 64-bit value has at most 16 hex digits, so the buffer holds it with its terminator; an id
    // of 42 is written 2a.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(id.value()));
    return Value("object", Json(buffer), buffer);
  }
};

ModuleEventLog::ModuleEventLog(std::ostream& out, PathDisplay const& paths, bool json) : out_(out), paths_(paths), json_(json) {}

ModuleEventLog::~ModuleEventLog() { Detach(); }

void ModuleEventLog::Write(Line const& line) {
  // Tested before the count, so linesWritten tells the lines really written and not the events
  // raised.
  if (muted_) return;
  ++lines_;
  if (json_) {
    Json object;
    object["source"] = line.source;
    object["event"] = line.event;
    // Assigned by key: two arguments with the same key would leave only the last one in the JSON
    // object, so the keys within one event have to differ.
    for (auto const& argument : line.arguments) object[argument.key] = argument.value;
    // The indent of -1 keeps the object on one line. With the replace handler, bytes that are not
    // valid UTF-8 become replacement characters; the default handler would throw, here from inside
    // an event handler.
    out_ << object.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  } else {
    std::string text = line.source + "." + line.event;
    for (auto const& argument : line.arguments) text += " " + argument.text;
    out_ << text << '\n';
  }
  // Flushed per line so that a reader at the other end of a pipe sees an event when it happens,
  // not when a buffer fills.
  out_.flush();
}

void ModuleEventLog::WriteRecordLine(char const* source, char const* event, Attachment::FileData const& record,
                                     std::wstring const* file) {
  Line line{source, event, {}, &paths_};
  // Write would drop the line anyway; leaving here spares building the record's text and JSON.
  if (muted_) return;
  // Wrapped as a list of one, so the record stands in brackets just as in the monitor's lines.
  line.Records(Events::ChangeMonitor::Records{record});
  if (file != nullptr) line.Path("file", *file);
  Write(line);
}

void ModuleEventLog::WriteFolderLine(char const* source, char const* event, std::wstring const& folder) {
  Line line{source, event, {}, &paths_};
  Write(line.Path("folder", folder));
}

// A source that does not exist yet is passed over and not tried again later, so the sources have
// to be there before this call. The log's address goes to Hook as the owner, which is what Detach
// removes by.
void ModuleEventLog::Attach() {
  // Copied into the handlers below, together with the log pointer it captures. It keeps only
  // pointers to the source and event names, which works because they are string literals.
  auto line = [this](char const* source, char const* event) { return Line{source, event, {}, &paths_}; };

  if (Events::Document::Exists()) {
    Events::Document& source = Events::Document::Instance();
    // The helper captures by reference, as it is used only within this block; the handler it hooks
    // outlives the block and therefore copies line and name.
    auto hook = [&](Events::Event<KrApDocument&>& event, char const* name) {
      event.Hook(this, [this, line, name](KrApDocument& document) { Write(line("document", name).Document(document)); });
    };
    hook(source.documentCreateStarted, "documentCreateStarted");
    hook(source.documentCreated, "documentCreated");
    hook(source.documentToBeDestroyed, "documentToBeDestroyed");
    hook(source.documentBecameCurrent, "documentBecameCurrent");
    hook(source.documentToBeActivated, "documentToBeActivated");
    hook(source.documentToBeDeactivated, "documentToBeDeactivated");
    hook(source.documentActivated, "documentActivated");
  }

  if (Events::Editor::Exists()) {
    Events::Editor& source = Events::Editor::Instance();
    auto text = [&](Events::Event<const wchar_t*>& event, char const* name, char const* key) {
      event.Hook(this, [this, line, name, key](const wchar_t* value) { Write(line("editor", name).Text(key, value)); });
    };
    auto none = [&](Events::Event<>& event, char const* name) {
      event.Hook(this, [this, line, name]() { Write(line("editor", name)); });
    };
    auto database = [&](Events::Event<KrDbDatabase*>& event, char const* name) {
      event.Hook(this, [this, line, name](KrDbDatabase* db) { Write(line("editor", name).Database("database", db)); });
    };
    text(source.modelessOperationEnded, "modelessOperationEnded", "context");
    text(source.commandWillStart, "commandWillStart", "command");
    text(source.commandEnded, "commandEnded", "command");
    text(source.commandCancelled, "commandCancelled", "command");
    text(source.commandFailed, "commandFailed", "command");
    text(source.lispWillStart, "lispWillStart", "expression");
    none(source.lispEnded, "lispEnded");
    none(source.lispCancelled, "lispCancelled");
    source.beginDwgOpen.Hook(this, [this, line](const wchar_t* file) {
      // Path takes a std::wstring, which must not be built from a null pointer, so a missing file
      // name becomes an empty path. Text needs no such guard, since it handles null itself.
      Write(line("editor", "beginDwgOpen").Path("file", file != nullptr ? file : L""));
    });
    source.endDwgOpen.Hook(this, [this, line](const wchar_t* file, KrDbDatabase* db) {
      Write(line("editor", "endDwgOpen").Path("file", file != nullptr ? file : L"").Database("database", db));
    });
    database(source.databaseConstructed, "databaseConstructed");
    database(source.databaseToBeDestroyed, "databaseToBeDestroyed");
    source.sysVarChanged.Hook(this, [this, line](std::wstring const& name, bool success) {
      // The flag has two forms: true or false in JSON, "ok" or "failed" in the text.
      Write(line("editor", "sysVarChanged").Text("variable", name.c_str()).Value("success", success, success ? "ok" : "failed"));
    });
    source.sysVarWillChange.Hook(this, [this, line](std::wstring const& name) {
      Write(line("editor", "sysVarWillChange").Text("variable", name.c_str()));
    });
    none(source.pickfirstModified, "pickfirstModified");
    database(source.beginDocClose, "beginDocClose");
    source.dwgViewResized.Hook(this, [this, line](std::int64_t view) {
      Write(line("editor", "dwgViewResized").Value("view", view, std::to_string(view)));
    });
  }

  if (Events::RefEdit::Exists()) {
    Events::RefEdit& source = Events::RefEdit::Instance();
    source.BeginXrefEdit.Hook(this, [this, line]() { Write(line("refedit", "BeginXrefEdit")); });
    source.EndXrefEdit.Hook(this, [this, line]() { Write(line("refedit", "EndXrefEdit")); });
    source.AbortXrefEdit.Hook(this, [this, line]() { Write(line("refedit", "AbortXrefEdit")); });
    source.preXrefLockFile.Hook(this, [this, line](KrDbObjectId id) { Write(line("refedit", "preXrefLockFile").Object(id)); });
  }

  if (Events::ChangeMonitor::Exists()) {
    Events::ChangeMonitor& monitor = Events::ChangeMonitor::Instance();
    auto records = [&](Events::Event<Events::ChangeMonitor::Records const&>& event, char const* name) {
      event.Hook(this, [this, line, name](Events::ChangeMonitor::Records const& list) {
        Write(line("monitor", name).Records(list));
      });
    };
    auto database = [&](Events::Event<const KrDbDatabase&>& event, char const* name) {
      // The monitor passes a reference, so unlike the editor's database events these lines never
      // show "-" for the database.
      event.Hook(this, [this, line, name](const KrDbDatabase& db) { Write(line("monitor", name).Database("database", &db)); });
    };
    database(monitor.DrawingLoaded, "DrawingLoaded");
    database(monitor.DrawingUnloaded, "DrawingUnloaded");
    records(monitor.DependenciesCreated, "DependenciesCreated");
    records(monitor.DependenciesRemoved, "DependenciesRemoved");
    records(monitor.DependenciesErased, "DependenciesErased");
    records(monitor.DependenciesPurged, "DependenciesPurged");
    records(monitor.DependenciesUnErased, "DependenciesUnErased");
    records(monitor.DependenciesUpdateState, "DependenciesUpdateState");
    monitor.DependencyFilePathsChanged.Hook(this, [this, line](Events::ChangeMonitor::RecordPairs const& pairs) {
      Write(line("monitor", "DependencyFilePathsChanged").Pairs(pairs));
    });
    records(monitor.DependencyFilesReloaded, "DependencyFilesReloaded");
    records(monitor.DependencyFilesUnloaded, "DependencyFilesUnloaded");
    monitor.DependenciesRefresh.Hook(this, [this, line]() { Write(line("monitor", "DependenciesRefresh")); });
    records(monitor.InstancesAdded, "InstancesAdded");
    records(monitor.InstancesRemoved, "InstancesRemoved");
    monitor.firstHostEdit.Hook(this, [this, line](const KrApDocument& document) {
      Write(line("monitor", "firstHostEdit").Document(document));
    });
    monitor.saveComplete.Hook(this, [this, line](KrDbDatabase* db, const wchar_t* file) {
      Write(line("monitor", "saveComplete").Database("database", db).Path("file", file != nullptr ? file : L""));
    });
  }
}

// Exists() is asked again because a source may have gone since Attach; Instance() is then not
// called for it.
void ModuleEventLog::Detach() {
  if (Events::Document::Exists()) Events::Document::Instance().__RemoveAllEventHandlers(this);
  if (Events::Editor::Exists()) Events::Editor::Instance().__RemoveAllEventHandlers(this);
  if (Events::RefEdit::Exists()) Events::RefEdit::Instance().__RemoveAllEventHandlers(this);
  if (Events::ChangeMonitor::Exists()) Events::ChangeMonitor::Instance().__RemoveAllEventHandlers(this);
}

}  // namespace Korv::Cli
