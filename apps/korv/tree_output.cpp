#include "apps/korv/tree_output.h"

#include <algorithm>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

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
  if (entry.overlay) add("overlay");
  // "not found" says what 71 would say again.
  if (entry.readSubstatus != Korv::eOk && entry.readSubstatus != Korv::eDrawingFileNotFound) {
    std::string const words = ReadSubstatusWords(entry.readSubstatus);
    add(words.empty() ? "read status " + std::to_string(static_cast<int>(entry.readSubstatus)) : words);
  }
  if (entry.repeat == TreeEntry::Repeat::kShared) add("shared, listed above");
  if (entry.repeat == TreeEntry::Repeat::kCycle) add("circular reference, not followed");
  return notes;
}

std::string Pad(std::string text, std::size_t width) {
  std::size_t const have = DisplayWidth(text);
  if (have < width) text.append(width - have, ' ');
  return text;
}

}  // namespace

void WriteTreeText(std::ostream& out, DependencyTree const& tree, PathDisplay const& paths, Painter const& paint) {
  if (tree.entries.empty()) return;
  out << paint(Style::kBold, Printable(paths.Show(tree.entries.front().path))) << '\n';

  struct Row {
    std::string lines, name, path, status, notes;
    S::Value value;
  };
  std::vector<Row> rows;
  std::vector<bool> lastAt;  // per depth: the entry open at that depth was its parent's last
  for (std::size_t i = 1; i < tree.entries.size(); ++i) {
    TreeEntry const& entry = tree.entries[i];
    lastAt.resize(static_cast<std::size_t>(entry.depth) + 1);
    lastAt[static_cast<std::size_t>(entry.depth)] = entry.last;
    std::string lines;
    for (int depth = 1; depth < entry.depth; ++depth) lines += lastAt[static_cast<std::size_t>(depth)] ? "    " : "│   ";
    lines += entry.last ? "└── " : "├── ";
    rows.push_back({lines, Printable(Util::MakeNarrowString(entry.name)), Printable(paths.Show(entry.path)),
                    StatusWord(entry.status),
                    Notes(entry), entry.status});
  }
  std::size_t nameWidth = 0;
  std::size_t pathWidth = 0;
  for (Row const& row : rows) {
    nameWidth = std::max(nameWidth, DisplayWidth(row.lines) + DisplayWidth(row.name));
    pathWidth = std::max(pathWidth, DisplayWidth(row.path));
  }
  for (Row const& row : rows) {
    std::string line = paint(Style::kDim, row.lines) + row.name;
    line.append(nameWidth - DisplayWidth(row.lines) - DisplayWidth(row.name) + 2, ' ');
    line += Pad(row.path, pathWidth + 2);
    std::string status = row.status;
    if (!row.notes.empty() && status.empty()) {
      line += paint(Style::kDim, "(" + row.notes + ")");
    } else if (!row.notes.empty()) {
      line += paint(StatusStyle(row.value), status) + "  " + paint(Style::kDim, "(" + row.notes + ")");
    } else {
      line += paint(StatusStyle(row.value), status);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }

  // Each drawing counts once, where it is listed in full.
  std::map<std::string, std::size_t> counts;
  std::size_t references = 0;
  for (std::size_t i = 1; i < tree.entries.size(); ++i) {
    if (tree.entries[i].repeat != TreeEntry::Repeat::kNone) continue;
    ++references;
    ++counts[StatusWord(tree.entries[i].status)];
  }
  std::string summary = references == 0 ? "no attached drawings"
                                         : std::to_string(references) + (references == 1 ? " attached drawing" : " attached drawings");
  if (!counts.empty()) {
    summary += ": ";
    bool first = true;
    for (auto const& [word, count] : counts) {
      if (!first) summary += ", ";
      first = false;
      summary += std::to_string(count) + " " + word;
    }
  }
  out << paint(Style::kDim, summary) << '\n';
}

void WriteTreesJson(std::ostream& out, std::vector<DependencyTree> const& trees, PathDisplay const& paths) {
  nlohmann::ordered_json drawings = nlohmann::ordered_json::array();
  for (DependencyTree const& tree : trees) {
    if (tree.entries.empty()) continue;
    nlohmann::ordered_json drawing;
    drawing["path"] = paths.Show(tree.entries.front().path);
    drawing["references"] = nlohmann::ordered_json::array();
    drawings.push_back(std::move(drawing));
    // The open "references" array at each depth, innermost last.
    std::vector<nlohmann::ordered_json*> open{&drawings.back()["references"]};
    for (std::size_t i = 1; i < tree.entries.size(); ++i) {
      TreeEntry const& entry = tree.entries[i];
      open.resize(static_cast<std::size_t>(entry.depth));
      nlohmann::ordered_json reference;
      reference["name"] = Util::MakeNarrowString(entry.name);
      reference["path"] = paths.Show(entry.path);
      reference["status"] = StatusName(entry.status);
      reference["statusCode"] = static_cast<int>(entry.status);
      reference["hostStatus"] = HostStatusName(entry.hostStatus);
      if (entry.readSubstatus != Korv::eOk) {
        reference["readSubstatus"] = static_cast<int>(entry.readSubstatus);
      } else {
        reference["readSubstatus"] = nullptr;
      }
      reference["overlay"] = entry.overlay;
      if (entry.repeat == TreeEntry::Repeat::kShared) reference["shared"] = true;
      if (entry.repeat == TreeEntry::Repeat::kCycle) reference["cycle"] = true;
      bool const expands = entry.repeat == TreeEntry::Repeat::kNone;
      if (expands) reference["references"] = nlohmann::ordered_json::array();
      nlohmann::ordered_json& siblings = *open.back();
      siblings.push_back(std::move(reference));
      if (expands) open.push_back(&siblings.back()["references"]);
    }
  }
  nlohmann::ordered_json document;
  document["drawings"] = std::move(drawings);
  out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace Korv::Cli
