/*
 * Turns dependency reports into aligned text, JSON or CSV. In each report entry 0 is the drawing
 * itself and the entries after it are its files, in tree order with a depth; a report without
 * entries is skipped by the writers. Totals leave out repeated entries, so a file reached by
 * several paths counts once, though the tree, the JSON and the CSV still list each repeat. The
 * text writer collects its rows before printing because column widths depend on all of them, while
 * the JSON writer counts first because its summary precedes the files.
 */
#include "apps/korv/report_output.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/korv/dependency_tree.h"
#include "apps/korv/json_text.h"
#include "apps/korv/output_pieces.h"
#include "host/util/strings.h"
#include "xrefservice/records/file_data.h"

namespace Korv::Cli {

// Keeps the low 32 bits and pads with zeros: 255 gives "000000ff" and -1 gives "ffffffff". The
// cast to an unsigned 32-bit value is what holds a negative checksum to 8 digits.
std::string ChecksumText(std::int64_t checksum) {
  char text[24];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(static_cast<std::uint32_t>(checksum)));
  return text;
}

namespace {

using S = Coffra::FileDataStatus;

std::string Narrow(std::wstring const& text) { return Util::MakeNarrowString(text); }

// The order decides the colour when several verdicts hold: a file both missing and stale is shown
// as bad, not as a warning.
Style StateStyle(ReportEntry const& entry) {
  if (IsMissing(entry) || IsUnresolved(entry)) return Style::kBad;
  if (IsStale(entry)) return Style::kWarning;
  return Style::kGood;
}

std::string Notes(ReportEntry const& entry) {
  std::vector<std::string> notes;
  if (entry.overlay) notes.emplace_back("overlay");
  if (entry.modified) notes.emplace_back("modified");
  // Zero stands for no checksum, here as in the JSON and CSV.
  if (entry.checksum != 0) notes.push_back("checksum " + ChecksumText(entry.checksum));
  // The same bit test as in IsStale; the two must stay in step, or a row's note and its colour
  // would disagree. With both bits set the branch below applies, and with the local bit alone
  // there is no note.
  if (entry.mostRecent && (*entry.mostRecent & Attachment::FileData::kMostRecentRepository) != 0 &&
      (*entry.mostRecent & Attachment::FileData::kMostRecentLocal) == 0) {
    notes.emplace_back("newer in the repository");
  } else if (entry.mostRecent && (*entry.mostRecent & Attachment::FileData::kMostRecentRepository) != 0) {
    notes.emplace_back("same as the repository");
  }
  if (entry.repeat == ReportEntry::Repeat::kShared) notes.emplace_back("shared, listed above");
  if (entry.repeat == ReportEntry::Repeat::kCycle) notes.emplace_back("circular reference, not followed");
  std::string text;
  for (std::string const& note : notes) text += (text.empty() ? "" : ", ") + note;
  return text;
}

// Counts display columns rather than bytes, so text outside ASCII still lines up. Text already as
// wide as the column is returned whole, never cut.
std::string Pad(std::string text, std::size_t width) {
  std::size_t const have = DisplayWidth(text);
  if (have < width) text.append(width - have, ' ');
  return text;
}

// Where a kind's words stand in the summary.
int KindRank(std::string const& words) {
  static char const* const order[] = {"attached drawing", "image", "DWF underlay", "DGN underlay", "PDF underlay",
                                      "point cloud", "model", "data link", "data extraction", "other file"};
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
    if (words == order[i]) return i;
  }
  // Unlisted words rank after the whole list. Of the words KindWords returns, that is only
  // "drawing".
  return static_cast<int>(std::size(order));
}

// Gives "1 image", "2 images" and "0 files". The word must not be empty, since its last letter is
// read.
std::string Plural(std::size_t count, std::string const& one) {
  std::string words = std::to_string(count) + " " + one;
  if (count != 1) words += one.back() == 's' ? "es" : "s";
  return words;
}

}  // namespace

// The drawing itself is judged only by whether it was modified; its status and its presence on
// disk are not looked at.
std::string StateWord(ReportEntry const& entry) {
  if (entry.type == Attachment::FileType::ActiveDwg) return entry.modified ? "open, modified" : "open";
  std::string word;
  if (entry.hasStatus && entry.status != S::None && entry.status != S::NoneAlternate) {
    word = StatusWord(entry.status);
  } else {
    // Reached without a status or with one of the two "none" statuses, where presence on disk is
    // all there is to tell.
    word = entry.local ? "found" : "not found";
  }
  // "loaded" already says that the file is in memory, so only other words get the addition, as in
  // "found, in memory".
  if (entry.inMemory && word != "loaded") word += ", in memory";
  return word;
}

// For two attached drawings, one of them missing, and an image the line is "3 files: 1 missing, 0
// stale; 2 attached drawings, 1 image". The verdict counts can overlap and need not add up to the
// number of files.
std::string SummaryLine(DependencyReport const& report) {
  std::size_t files = 0, missing = 0, stale = 0, unresolved = 0;
  // By kind, in the order the module lists kinds; the two point-cloud
  // generations are counted together, as their words are one.
  std::vector<std::pair<std::string, std::size_t>> byKind;
  for (std::size_t i = 1; i < report.entries.size(); ++i) {
    ReportEntry const& entry = report.entries[i];
    if (entry.repeat != ReportEntry::Repeat::kNone) continue;
    ++files;
    missing += IsMissing(entry);
    stale += IsStale(entry);
    unresolved += IsUnresolved(entry);
    std::string const words = KindWords(entry.type);
    auto const at = std::find_if(byKind.begin(), byKind.end(), [&](auto const& kind) { return kind.first == words; });
    if (at == byKind.end()) byKind.emplace_back(words, 1);
    else ++at->second;
  }
  // Each kind stands in the list once and has its own rank, so there are no ties and the order is
  // the same on every run.
  std::sort(byKind.begin(), byKind.end(), [](auto const& a, auto const& b) { return KindRank(a.first) < KindRank(b.first); });
  if (files == 0) return "no files";
  std::string line = Plural(files, "file") + ": " + std::to_string(missing) + " missing, " + std::to_string(stale) +
                     " stale";
  // Missing and stale are shown even at zero; unresolved appears only when there is something to
  // report.
  if (unresolved > 0) line += ", " + std::to_string(unresolved) + " unresolved";
  bool first = true;
  for (auto const& [kind, count] : byKind) {
    line += first ? "; " : ", ";
    first = false;
    line += Plural(count, kind);
  }
  return line;
}

// Works in three passes: build the rows, measure the columns, print. With `flat` the tree lines
// stay empty and repeats are dropped; otherwise repeats keep their line, with a note saying why
// nothing follows below them.
void WriteReportText(std::ostream& out, DependencyReport const& report, PathDisplay const& paths,
                     Painter const& paint, bool flat) {
  if (report.entries.empty()) return;
  out << paint(Style::kBold, Printable(paths.Show(report.entries.front().path))) << '\n';
  struct Row {
    std::string lines, name, kind, path, state, time, notes;
    Style style;
  };
  std::vector<Row> rows;
  std::vector<bool> lastAt;
  for (std::size_t i = 1; i < report.entries.size(); ++i) {
    ReportEntry const& entry = report.entries[i];
    std::string lines;
    if (!flat) {
      // lastAt holds, for each depth on the path to this entry, whether the entry there was the
      // last among its siblings. Resizing to depth + 1 drops what a deeper, finished branch left
      // behind. This relies on each parent coming before its children.
      lastAt.resize(static_cast<std::size_t>(entry.depth) + 1);
      lastAt[static_cast<std::size_t>(entry.depth)] = entry.last;
      // Each ancestor draws a bar if more siblings follow it, else blanks. At depth 3, below a
      // last entry at depth 1 and one at depth 2 that is not last, the prefix is four blanks, then
      // "│   ", then this entry's own branch.
      for (int depth = 1; depth < entry.depth; ++depth) lines += lastAt[static_cast<std::size_t>(depth)] ? "    " : "│   ";
      lines += entry.last ? "└── " : "├── ";
    } else if (entry.repeat != ReportEntry::Repeat::kNone) {
      continue;  // each file once
    }
    // Cells get their final printable text here, so that the widths measured below are those of
    // what is printed.
    rows.push_back({lines, Printable(Narrow(entry.displayName)), KindName(entry.type),
                    Printable(paths.Show(entry.path, entry.native)), StateWord(entry), entry.localTime, Notes(entry),
                    StateStyle(entry)});
  }
  std::size_t nameWidth = 0, kindWidth = 0, pathWidth = 0, stateWidth = 0;
  for (Row const& row : rows) {
    // Tree lines and name share one column, so their widths are added. Bytes would not do: "├── "
    // takes 10 bytes but 4 columns.
    nameWidth = std::max(nameWidth, DisplayWidth(row.lines) + DisplayWidth(row.name));
    kindWidth = std::max(kindWidth, row.kind.size());
    pathWidth = std::max(pathWidth, DisplayWidth(row.path));
    stateWidth = std::max(stateWidth, row.state.size());
  }
  for (Row const& row : rows) {
    std::string line = paint(Style::kDim, row.lines) + row.name;
    // Padding is worked out from the unpainted text, so that colouring cannot shift the columns.
    // With a width of 20, tree lines of 4 and a name of 10, 8 blanks follow. The subtraction
    // cannot go below zero, as nameWidth is the largest such sum.
    line.append(nameWidth - DisplayWidth(row.lines) - DisplayWidth(row.name) + 2, ' ');
    line += Pad(row.kind, kindWidth + 2) + Pad(row.path, pathWidth + 2);
    line += paint(row.style, row.state);
    line.append(stateWidth - row.state.size() + 2, ' ');
    line += row.time;
    // Without a time the state's padding already separates the notes, so they start in the time
    // column.
    if (!row.notes.empty()) line += (row.time.empty() ? "" : "  ") + paint(Style::kDim, "(" + row.notes + ")");
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  out << paint(Style::kDim, SummaryLine(report)) << '\n';
}

// Each report is walked twice, first for the summary and then for the files. The files nest: an
// entry's own "files" array is opened here and left to `nesting` to close, once it is known
// whether children follow.
void WriteReportsJson(std::ostream& out, std::vector<DependencyReport> const& reports, PathDisplay const& paths) {
  // Written as it goes rather than built as a document.
  OutputPieces pieces(out);
  std::string& text = pieces.text();
  JsonText json(text);
  json.BeginObject();
  json.Key("schema");
  json.String(kReportJsonSchema);
  json.Key("version");
  json.Int(kReportJsonVersion);
  json.Key("drawings");
  json.BeginArray();
  for (DependencyReport const& report : reports) {
    if (report.entries.empty()) continue;
    json.BeginObject();
    json.Key("path");
    json.String(paths.Show(report.entries.front().path));
    std::int64_t files = 0, missing = 0, stale = 0, unresolved = 0;
    // Kinds in the order they first appear.
    std::vector<std::pair<char const*, std::int64_t>> byKind;
    for (std::size_t i = 1; i < report.entries.size(); ++i) {
      ReportEntry const& entry = report.entries[i];
      if (entry.repeat != ReportEntry::Repeat::kNone) continue;
      ++files;
      missing += IsMissing(entry);
      stale += IsStale(entry);
      unresolved += IsUnresolved(entry);
      // A string_view makes the comparison below one of text; two char pointers would compare
      // addresses. Keeping the bare pointers in byKind is fine because KindName returns string
      // literals.
      std::string_view const kind = KindName(entry.type);
      auto const known = std::find_if(byKind.begin(), byKind.end(), [&](auto const& counted) {
        return kind == counted.first;
      });
      if (known != byKind.end()) {
        ++known->second;
      } else {
        // Counted by KindName, so "pointcloud" and "pointcloud2" stay apart here, unlike in the
        // summary line of the text form.
        byKind.emplace_back(KindName(entry.type), 1);
      }
    }
    json.Key("summary");
    json.BeginObject();
    for (auto const& [key, value] : {std::pair<char const*, std::int64_t>{"files", files}, {"missing", missing},
                                     {"stale", stale}, {"unresolved", unresolved}}) {
      json.Key(key);
      json.Int(value);
    }
    json.Key("byKind");
    json.BeginObject();
    for (auto const& [kind, count] : byKind) {
      json.Key(kind);
      json.Int(count);
    }
    json.EndObject();
    json.EndObject();
    json.Key("files");
    json.BeginArray();
    JsonNesting nesting(json);
    // Writes null for an absent value, so that every entry has the same keys. The value is passed
    // as a callable because it must not be evaluated when absent: mostRecent is dereferenced
    // inside one.
    auto nullable = [&](bool present, auto&& write) {
      if (present) {
        write();
      } else {
        json.Null();
      }
    };
    for (std::size_t i = 1; i < report.entries.size(); ++i) {
      ReportEntry const& entry = report.entries[i];
      pieces.PassOnWhenFull();
      // Must come before the new object begins: what earlier entries left open at this depth or
      // deeper has to end first, or this entry would land inside a sibling.
      nesting.CloseTo(static_cast<std::size_t>(entry.depth));
      json.BeginObject();
      json.Key("kind");
      json.String(KindName(entry.type));
      json.Key("name");
      json.String(Narrow(entry.displayName));
      json.Key("path");
      json.String(paths.Show(entry.path, entry.native));
      json.Key("status");
      nullable(entry.hasStatus, [&] { json.String(StatusName(entry.status)); });
      json.Key("statusCode");
      nullable(entry.hasStatus, [&] { json.Int(static_cast<int>(entry.status)); });
      json.Key("inMemory");
      json.Bool(entry.inMemory);
      json.Key("modified");
      json.Bool(entry.modified);
      json.Key("local");
      json.Bool(entry.local);
      json.Key("localTime");
      nullable(!entry.localTime.empty(), [&] { json.String(entry.localTime); });
      json.Key("checksum");
      nullable(entry.checksum != 0, [&] { json.String(ChecksumText(entry.checksum)); });
      json.Key("mostRecent");
      nullable(entry.mostRecent.has_value(), [&] { json.Int(*entry.mostRecent); });
      json.Key("missing");
      json.Bool(IsMissing(entry));
      json.Key("stale");
      json.Bool(IsStale(entry));
      json.Key("unresolved");
      json.Bool(IsUnresolved(entry));
      json.Key("overlay");
      json.Bool(entry.overlay);
      json.Key("shared");
      json.Bool(entry.repeat == ReportEntry::Repeat::kShared);
      json.Key("cycle");
      json.Bool(entry.repeat == ReportEntry::Repeat::kCycle);
      json.Key("files");
      json.BeginArray();
      // True only for an xref listed in full, the one case in which entries below this one are
      // expected. Repeats are not followed, so they have no children here.
      nesting.EndEntry(entry.type == Attachment::FileType::Xref && entry.repeat == ReportEntry::Repeat::kNone);
    }
    // Ends what the last entries left open, so that the EndArray below closes the drawing's own
    // "files" array.
    nesting.CloseTo(1);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  text += '\n';
  // Hands on the rest of the text, including the final line break, which the calls between entries
  // may have left waiting.
  pieces.PassOn();
}

namespace {

// A field as RFC 4180 has it: quoted when it holds a comma, quote or line
// break, quotes doubled.
std::string CsvField(std::string const& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // For example, 5" pipe becomes "5"" pipe".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

// One table for all drawings: the drawing's path is repeated in each row, and depth with the row
// order keeps the tree. Repeats stay in, marked in the last column, so a count of files must
// filter on it.
void WriteReportsCsv(std::ostream& out, std::vector<DependencyReport> const& reports, PathDisplay const& paths) {
  out << "drawing,depth,kind,name,path,status,missing,stale,unresolved,in_memory,modified,local,local_time,checksum,"
         "most_recent,repeat\r\n";
  auto yes = [](bool value) { return value ? "yes" : "no"; };
  for (DependencyReport const& report : reports) {
    if (report.entries.empty()) continue;
    std::string const drawing = CsvField(paths.Show(report.entries.front().path));
    for (std::size_t i = 1; i < report.entries.size(); ++i) {
      ReportEntry const& entry = report.entries[i];
      char const* repeat = entry.repeat == ReportEntry::Repeat::kShared  ? "shared"
                           : entry.repeat == ReportEntry::Repeat::kCycle ? "cycle"
                                                                         : "";
      // The fields must follow the order of the header above. The state goes through CsvField
      // because it can hold a comma, as "found, in memory" does; an absent checksum or mostRecent
      // leaves its field empty.
      out << drawing << ',' << entry.depth << ',' << KindName(entry.type) << ',' << CsvField(Narrow(entry.displayName))
          << ',' << CsvField(paths.Show(entry.path, entry.native)) << ',' << CsvField(StateWord(entry)) << ','
          << yes(IsMissing(entry)) << ',' << yes(IsStale(entry)) << ',' << yes(IsUnresolved(entry)) << ','
          << yes(entry.inMemory) << ',' << yes(entry.modified) << ',' << yes(entry.local) << ',' << entry.localTime
          << ',' << (entry.checksum != 0 ? ChecksumText(entry.checksum) : "") << ','
          << (entry.mostRecent ? std::to_string(*entry.mostRecent) : "") << ',' << repeat << "\r\n";
    }
  }
}

}  // namespace Korv::Cli
