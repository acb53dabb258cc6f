/*
 * Turns dependency reports into DOT text, has the dot program draw such text, and writes bytes to
 * a file. WriteGraphDot walks each report's entries in order, using their depth to find the
 * parent, and collects nodes and edges before printing them; its tables are shared by all reports,
 * so a file met in two reports is still one node. RenderGraph takes finished DOT text and keeps
 * both sides of its pipes moving until the child ends. Nothing is kept between calls, and failures
 * leave as a Failure carrying the cause.
 */
#include "apps/korv/graph_output.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/korv/failure.h"
#include "apps/korv/report_output.h"
#include "host/platform/atomic_file.h"
#include "host/platform/case_fold.h"
#include "host/util/strings.h"

extern char** environ;

namespace Korv::Cli {

namespace {

using T = Attachment::FileType;

// A DOT string: quoted, with quotes and backslashes escaped and line breaks
// written as DOT's own, so that no name can end the string early.
std::string Quoted(std::string const& text) {
  // For example, a name a"b followed by a line feed and c comes out as "a\"b\nc", with the line
  // feed as a backslash and the letter n. Carriage returns are dropped, so CR LF gives one break.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\r') continue;
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += c;
  }
  return quoted + '"';
}

char const* Shape(T::Enum type) {
  switch (type) {
    case T::ActiveDwg: return "doubleoctagon";
    case T::Xref: return "box";
    case T::RasterImage: return "note";
    case T::DwfUnderlay:
    case T::DgnUnderlay:
    case T::PdfUnderlay: return "component";
    case T::DataLink:
    case T::DataExtractionLink: return "tab";
    case T::PointCloud:
    case T::PointCloudEx: return "box3d";
    case T::PLModel: return "cylinder";
    case T::Other: return "ellipse";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new type is left out.
  return "ellipse";
}

struct StateColour {
  char const* name;
  char const* fill;
};
constexpr StateColour kFound{"found / loaded", "#c8e6c9"};
constexpr StateColour kMissing{"missing", "#ffcdd2"};
constexpr StateColour kStale{"stale", "#ffe0b2"};
constexpr StateColour kUnresolved{"unresolved", "#e1bee7"};
constexpr StateColour kOther{"unloaded / other", "#eeeeee"};

// The order of the tests decides: missing wins over unresolved, unresolved over stale, and all
// three over the loaded status, so a drawing that is loaded but stale is shown as stale.
StateColour ColourOf(ReportEntry const& entry) {
  if (IsMissing(entry)) return kMissing;
  if (IsUnresolved(entry)) return kUnresolved;
  if (IsStale(entry)) return kStale;
  using S = Coffra::FileDataStatus;
  // An entry without a status of its own counts as found only when it is local or in memory;
  // otherwise it falls through to the last colour.
  bool const noStatus = !entry.hasStatus || entry.status == S::None || entry.status == S::NoneAlternate;
  if (entry.type == T::ActiveDwg || (noStatus && (entry.local || entry.inMemory))) return kFound;
  if (entry.status == S::Loaded || entry.status == S::LoadedAlternate) return kFound;
  return kOther;
}

// A file's node name: its path, case folded (the host's names ignore case);
// a file without a path is known by its parent and name.
std::string NodeKey(ReportEntry const& entry, std::string const& parent) {
  // The parent here is the parent's DOT id, such as n0, so equal names under different parents
  // stay separate nodes.
  if (entry.path.empty()) return parent + "/" + Util::MakeNarrowString(entry.displayName);
  return Util::MakeNarrowString(Util::ToUpperInvariant(entry.path));
}

}  // namespace

void WriteGraphDot(std::ostream& out, std::vector<DependencyReport> const& reports, PathDisplay const& paths) {
  std::map<std::string, std::string> ids;  // node key -> DOT id, in order of first appearance
  std::vector<std::string> nodes;
  std::vector<std::string> edges;
  std::set<std::pair<std::string, std::string>> drawn;
  auto idOf = [&](ReportEntry const& entry, std::string const& key) {
    // The size is read before the insertion, so the first key gets n0 and the next new one n1. A
    // known key keeps its id, and the label, shape and colour stay those of its first appearance.
    auto [at, added] = ids.emplace(key, "n" + std::to_string(ids.size()));
    if (added) {
      std::string label = Util::MakeNarrowString(entry.displayName);
      if (entry.type != T::ActiveDwg && entry.type != T::Xref) label += "\n" + std::string(KindWords(entry.type));
      label += "\n" + StateWord(entry);
      std::string const shown = paths.Show(entry.path);
      nodes.push_back("  " + at->second + " [label=" + Quoted(label) + ", shape=" + Shape(entry.type) +
                      ", fillcolor=" + Quoted(ColourOf(entry).fill) + ", tooltip=" + Quoted(shown) + "];");
    }
    return at->second;
  };
  for (DependencyReport const& report : reports) {
    if (report.entries.empty()) continue;
    std::vector<std::string> chain;  // the node id open at each depth
    for (ReportEntry const& entry : report.entries) {
      // Cuts the chain back to the entry's ancestors. With depths 0, 1, 2, 1 the last entry leaves
      // only the root in the chain, which makes the root its parent. This relies on parents coming
      // before their children and on depth growing by at most one per entry.
      chain.resize(static_cast<std::size_t>(entry.depth));
      std::string const key = NodeKey(entry, chain.empty() ? std::string() : chain.back());
      std::string const id = idOf(entry, key);
      // Each parent and child pair is drawn once over all reports; the style comes from the first
      // entry that gives the pair.
      if (!chain.empty() && drawn.emplace(chain.back(), id).second) {
        std::string edge = "  " + chain.back() + " -> " + id;
        // Without constraint=false the edge back to an ancestor would take part in dot's ranking
        // and could disturb the left-to-right order.
        if (entry.repeat == ReportEntry::Repeat::kCycle) {
          edge += " [style=bold, color=\"#c62828\", constraint=false]";
        } else if (entry.overlay) {
          edge += " [style=dashed]";
        }
        edges.push_back(edge + ";");
      }
      chain.push_back(id);
    }
  }
  out << "digraph references {\n"
         "  graph [rankdir=LR, fontname=\"sans-serif\"];\n"
         "  node [style=filled, fontname=\"sans-serif\", fontsize=10];\n"
         "  edge [color=\"#555555\"];\n";
  for (std::string const& node : nodes) out << node << '\n';
  for (std::string const& edge : edges) out << edge << '\n';
  out << "  subgraph cluster_legend {\n"
         "    label=\"state\"; fontsize=10; style=dashed;\n";
  // Legend nodes are named legend0 to legend4, so they cannot clash with the n-numbered file
  // nodes.
  int n = 0;
  for (StateColour const& colour : {kFound, kMissing, kStale, kUnresolved, kOther}) {
    out << "    legend" << n++ << " [label=" << Quoted(colour.name) << ", shape=box, fillcolor=" << Quoted(colour.fill)
        << "];\n";
  }
  out << "  }\n}\n";
}

std::string RenderGraph(std::string const& dot, std::string const& format) {
  int input[2];
  int output[2];
  int errors[2];
  // Close-on-exec keeps the child from inheriting the pipe ends it has no use for; the dup2
  // actions below give it copies that stay open as its standard streams.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    throw Failure(std::string("cannot start dot: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  std::string const type = "-T" + format;
  char program[] = "dot";
  std::vector<char*> argv{program, const_cast<char*>(type.c_str()), nullptr};
  pid_t child = 0;
  // Returns the error number itself, which is why the message below uses spawned and not errno.
  int const spawned = posix_spawnp(&child, "dot", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here: while korv held a write end of the output pipes, reading
  // them would never reach end of file and the loop below would not finish.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  if (spawned != 0) {
    close(input[1]);
    close(output[0]);
    close(errors[0]);
    throw Failure("--format " + format + " needs Graphviz's dot program, which cannot be run: " +
                  std::strerror(spawned) + " (install the graphviz package, or use --format dot)");
  }
  // Feed the input and drain both outputs together, so that neither side
  // waits on a full pipe.
  std::string picture;
  std::string said;
  std::size_t written = 0;
  // A blocking write of a large text could stall korv while dot waits for its own output to be
  // read.
  fcntl(input[1], F_SETFL, O_NONBLOCK);
  std::vector<pollfd> polls{{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}, {input[1], POLLOUT, 0}};
  // Counts the pipes still open. A finished one gets descriptor -1, which poll ignores, so the
  // positions stay fixed: 0 picture, 1 messages, 2 input.
  int open = 3;
  while (open > 0) {
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[65536];
    for (std::size_t i = 0; i < 2; ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      ssize_t const got = read(polls[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? picture : said).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(polls[i].fd);
        polls[i].fd = -1;
        --open;
      }
    }
    if (polls[2].fd >= 0 && polls[2].revents != 0) {
      ssize_t const put = (polls[2].revents & POLLOUT) != 0 ? write(input[1], dot.data() + written, dot.size() - written) : -1;
      if (put > 0) written += static_cast<std::size_t>(put);
      // Closing the input once everything is written gives dot its end of file; an empty text
      // closes it at the first turn. A write that fails for good also ends the feeding, and the
      // exit status then tells how dot fared.
      if (written >= dot.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
        close(input[1]);
        polls[2].fd = -1;
        --open;
      }
    }
  }
  // Only a failed poll leaves descriptors open here; closing them before waitpid keeps dot from
  // waiting on korv while korv waits on it.
  for (pollfd const& p : polls) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  // Reaps the child, trying again when a signal interrupts the wait.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A partial picture is never returned: death by a signal or a nonzero exit throws, with dot's
  // messages minus their trailing line breaks.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    throw Failure("dot failed" + (said.empty() ? std::string() : ": " + said));
  }
  return picture;
}

void WriteFileWhole(std::string const& path, std::string const& bytes) {
  std::error_code error;
  // The error_code overload does not throw; a path that does not exist or cannot be examined is
  // not taken for a folder and goes on to the write, which reports its own cause.
  if (std::filesystem::is_directory(path, error)) throw Failure(path + ": is a folder");
  // The picture replaces the file whole (host/platform/atomic_file.h), as
  // any new file under the umask.
  if (int const cause = Korv::Platform::ReplaceFileWhole(path, bytes); cause != 0) {
    throw Failure(path + ": cannot be written: " + std::strerror(cause));
  }
}

}  // namespace Korv::Cli
