#include "apps/korv/tree_output.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/korv/dependency_report.h"
#include "apps/korv/json_text.h"
#include "apps/korv/output_pieces.h"
#include "host/util/strings.h"

namespace Korv::Cli {

namespace {

using S = Coffra::FileDataStatus;

Style StatusStyle(S::Value status) {
  switch (status) {
    case S::Loaded:
    case S::LoadedAlternate:
      return Style::kGood;
    case S::Unloaded:
    case S::UnloadedAlternate:
    case S::NeedsReload:
    case S::Unreferenced:
    case S::UnreferencedInUnresolvedTree:
      return Style::kWarning;
    case S::None:
    case S::NoneAlternate:
      return Style::kPlain;
    default:
      return Style::kBad;
  }
}

std::string Notes(TreeEntry const& entry) {
  std::string notes;
  auto add = [&notes](std::string const& note) {
    if (!notes.empty()) notes += ", ";
    notes += note;
  };
  if (entry.kind != Attachment::FileType::Xref) add(KindWords(entry.kind));
  if (entry.overlay) add("overlay");
  // "not found" says what 71 would say again.
  if (entry.readSubstatus != Korv::eOk && entry.readSubstatus != Korv::eDrawingFileNotFound) {
    std::string const words = ReadSubstatusWords(entry.readSubstatus);
    add(words.empty() ? "read status " + std::to_string(static_cast<int>(entry.readSubstatus)) : words);
  }
  // Said once, where the drawing is listed in full.
  if (!entry.searched.empty() && entry.repeat == TreeEntry::Repeat::kNone) {
    add("searched " + std::to_string(entry.searched.size()) + (entry.searched.size() == 1 ? " place" : " places"));
  }
  if (entry.repeat == TreeEntry::Repeat::kShared) add("shared, listed above");
  if (entry.repeat == TreeEntry::Repeat::kCycle) add("circular reference, not followed");
  return notes;
}

// What a tree counts: each drawing once, where it is listed in full, by
// status; and the circular references.
struct Summary {
  std::size_t drawings = 0;
  std::size_t circular = 0;
  std::map<S::Value, std::size_t> byStatus;
  // The other kinds, by their words, in the order first listed.
  std::vector<std::pair<std::string, std::size_t>> others;
};

Summary Summarise(DependencyTree const& tree) {
  Summary summary;
  for (std::size_t i = 1; i < tree.entries.size(); ++i) {
    TreeEntry const& entry = tree.entries[i];
    if (entry.kind != Attachment::FileType::Xref) {
      std::string const words = KindWords(entry.kind);
      auto const at = std::find_if(summary.others.begin(), summary.others.end(),
                                   [&words](auto const& kind) { return kind.first == words; });
      if (at == summary.others.end()) summary.others.emplace_back(words, 1);
      else ++at->second;
      continue;
    }
    if (entry.repeat == TreeEntry::Repeat::kCycle) ++summary.circular;
    if (entry.repeat != TreeEntry::Repeat::kNone) continue;
    ++summary.drawings;
    ++summary.byStatus[entry.status];
  }
  return summary;
}

}  // namespace

void WriteTreeText(std::ostream& out, DependencyTree const& tree, PathDisplay const& paths, Painter const& paint,
                   bool verbose) {
  if (tree.entries.empty()) return;
  OutputPieces pieces(out);
  std::string& text = pieces.text();
  text += paint(Style::kBold, Printable(paths.Show(*tree.entries.front().path)));
  text += '\n';

  // The columns line up, so every row's widths are known before the first
  // is written. A row's path (the costly part: the host path shown as the
  // user's) is made once and kept; its tree lines, name, status and notes
  // are made again as it is written, from the entry and the lines of the
  // entries open above it. The paths sit end to end in pieces of a fixed
  // size, not in strings of their own per row nor in one text that
  // doubles: a project's hundred thousand rows are held together until the
  // widths are known, beside the whole project.
  static constexpr std::size_t kChunk = 64 << 10;
  std::vector<std::string> kept;
  struct Row {
    std::uint32_t chunk, at, pathSize;  // where its path is kept
    std::uint32_t nameWidth, pathWidth;
  };
  auto keep = [&kept](Row& row, std::string_view path) {
    if (kept.empty() || kept.back().size() + path.size() > kept.back().capacity()) {
      kept.emplace_back().reserve(std::max(kChunk, path.size()));
    }
    row.chunk = static_cast<std::uint32_t>(kept.size() - 1);
    row.at = static_cast<std::uint32_t>(kept.back().size());
    row.pathSize = static_cast<std::uint32_t>(path.size());
    kept.back() += path;  // within the capacity: what was kept does not move
  };
  auto linesWidth = [](TreeEntry const& entry) { return 4 * static_cast<std::size_t>(std::max(entry.depth, 1)); };
  std::string name;  // one row's at a time
  auto makeName = [&name](TreeEntry const& entry) {
    name.clear();
    AppendPrintable(name, entry.name);
    return DisplayWidth(name);
  };
  std::vector<Row> rows;
  rows.reserve(tree.entries.size() - 1);
  std::size_t nameWidth = 0;
  std::size_t pathWidth = 0;
  std::string path;
  for (std::size_t i = 1; i < tree.entries.size(); ++i) {
    TreeEntry const& entry = tree.entries[i];
    Row& row = rows.emplace_back();
    row.nameWidth = static_cast<std::uint32_t>(makeName(entry));
    path.clear();
    AppendPrintable(path, paths.Show(*entry.path, entry.native.Text()));
    row.pathWidth = static_cast<std::uint32_t>(DisplayWidth(path));
    keep(row, path);
    nameWidth = std::max<std::size_t>(nameWidth, linesWidth(entry) + row.nameWidth);
    pathWidth = std::max<std::size_t>(pathWidth, row.pathWidth);
  }
  std::vector<bool> lastAt;  // per depth: the entry open at that depth was its parent's last
  std::string lines;
  std::string inParentheses;  // a row's notes, painted as one
  for (std::size_t i = 1; i < tree.entries.size(); ++i) {
    TreeEntry const& entry = tree.entries[i];
    Row const& row = rows[i - 1];
    lastAt.resize(static_cast<std::size_t>(entry.depth) + 1);
    lastAt[static_cast<std::size_t>(entry.depth)] = entry.last;
    lines.clear();
    for (int depth = 1; depth < entry.depth; ++depth) {
      lines += lastAt[static_cast<std::size_t>(depth)] ? "    " : "│   ";
    }
    lines += entry.last ? "└── " : "├── ";
    makeName(entry);
    std::string_view const shownPath = std::string_view(kept[row.chunk]).substr(row.at, row.pathSize);
    std::string const notes = Notes(entry);
    std::size_t const lineStart = text.size();
    paint.Append(text, Style::kDim, lines);
    text += name;
    text.append(nameWidth - linesWidth(entry) - row.nameWidth + 2, ' ');
    text += shownPath;
    text.append(pathWidth + 2 - row.pathWidth, ' ');
    std::string_view const status = StatusWord(entry.status);
    if (!notes.empty()) {
      if (!status.empty()) {
        paint.Append(text, StatusStyle(entry.status), status);
        text += "  ";
      }
      inParentheses.assign(1, '(').append(notes) += ')';
      paint.Append(text, Style::kDim, inParentheses);
    } else {
      paint.Append(text, StatusStyle(entry.status), status);
    }
    while (text.size() > lineStart && text.back() == ' ') text.pop_back();
    text += '\n';
    if (verbose && entry.repeat == TreeEntry::Repeat::kNone && !entry.searched.empty()) {
      // Under the entry, in line with its name: where the host looked.
      std::string indent(lines);
      for (std::string const branch : {"├── ", "└── "}) {
        if (indent.size() >= branch.size() &&
            indent.compare(indent.size() - branch.size(), branch.size(), branch) == 0) {
          indent.replace(indent.size() - branch.size(), branch.size(), branch == "├── " ? "│   " : "    ");
        }
      }
      for (std::wstring const& place : entry.searched) {
        text += paint(Style::kDim, indent + "  searched " + Printable(paths.Show(place)));
        text += '\n';
      }
    }
    pieces.PassOnWhenFull();
  }

  Summary const counts = Summarise(tree);
  std::string summary = counts.drawings == 0 ? "no attached drawings"
                                             : std::to_string(counts.drawings) +
                                                   (counts.drawings == 1 ? " attached drawing" : " attached drawings");
  // By the words shown, in their order.
  std::map<std::string, std::size_t> byWord;
  for (auto const& [status, count] : counts.byStatus) byWord[StatusWord(status)] += count;
  bool first = true;
  for (auto const& [word, count] : byWord) {
    summary += first ? ": " : ", ";
    first = false;
    summary += std::to_string(count) + " " + word;
  }
  if (counts.circular > 0) {
    summary += "; " + std::to_string(counts.circular) +
               (counts.circular == 1 ? " circular reference, not followed" : " circular references, not followed");
  }
  bool firstOther = true;
  for (auto const& [words, count] : counts.others) {
    summary += firstOther ? "; " : ", ";
    firstOther = false;
    summary += std::to_string(count) + " " + words + (count == 1 ? "" : "s");
  }
  text += paint(Style::kDim, summary);
  text += '\n';
  pieces.PassOn();
}

void WriteTreesJson(std::ostream& out, std::vector<DependencyTree> const& trees, PathDisplay const& paths) {
  // Written as it goes rather than built as a document.
  OutputPieces pieces(out);
  std::string& text = pieces.text();
  JsonText json(text);
  json.BeginObject();
  json.Key("schema");
  json.Int(kTreeJsonSchema);
  json.Key("drawings");
  json.BeginArray();
  for (DependencyTree const& tree : trees) {
    if (tree.entries.empty()) continue;
    json.BeginObject();
    json.Key("path");
    json.String(paths.Show(*tree.entries.front().path));
    Summary const counts = Summarise(tree);
    json.Key("summary");
    json.BeginObject();
    json.Key("attachedDrawings");
    json.Int(static_cast<std::int64_t>(counts.drawings));
    json.Key("circularReferences");
    json.Int(static_cast<std::int64_t>(counts.circular));
    json.Key("byStatus");
    json.BeginObject();
    for (auto const& [status, count] : counts.byStatus) {
      json.Key(StatusName(status));
      json.Int(static_cast<std::int64_t>(count));
    }
    json.EndObject();
    json.Key("otherReferences");
    json.BeginObject();
    for (auto const& [words, count] : counts.others) {
      json.Key(words);
      json.Int(static_cast<std::int64_t>(count));
    }
    json.EndObject();
    json.EndObject();
    json.Key("references");
    json.BeginArray();
    JsonNesting nesting(json);
    for (std::size_t i = 1; i < tree.entries.size(); ++i) {
      TreeEntry const& entry = tree.entries[i];
      pieces.PassOnWhenFull();
      nesting.CloseTo(static_cast<std::size_t>(entry.depth));
      json.BeginObject();
      json.Key("kind");
      json.String(KindName(entry.kind));
      json.Key("name");
      json.String(entry.name);
      json.Key("path");
      json.String(paths.Show(*entry.path, entry.native.Text()));
      json.Key("status");
      json.String(StatusName(entry.status));
      json.Key("statusCode");
      json.Int(static_cast<int>(entry.status));
      json.Key("hostStatus");
      json.String(HostStatusName(entry.hostStatus));
      json.Key("readSubstatus");
      if (entry.readSubstatus != Korv::eOk) {
        json.Int(static_cast<int>(entry.readSubstatus));
      } else {
        json.Null();
      }
      json.Key("overlay");
      json.Bool(entry.overlay);
      json.Key("shared");
      json.Bool(entry.repeat == TreeEntry::Repeat::kShared);
      json.Key("cycle");
      json.Bool(entry.repeat == TreeEntry::Repeat::kCycle);
      json.Key("searched");
      json.BeginArray();
      for (std::wstring const& place : entry.searched) json.String(paths.Show(place));
      json.EndArray();
      // Always there; empty for a drawing listed elsewhere in full.
      json.Key("references");
      json.BeginArray();
      nesting.EndEntry(entry.repeat == TreeEntry::Repeat::kNone && entry.kind == Attachment::FileType::Xref);
    }
    nesting.CloseTo(1);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  text += '\n';
  pieces.PassOn();
}

}  // namespace Korv::Cli
