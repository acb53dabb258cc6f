#pragma once

// What korv asks of its client module, KorvClient.krx. The client plays the
// add-in's part: it is the code that calls the reference service's exported
// classes (paths, statuses, event hooks), so it is linked against the
// service, while korv itself links only the host. korv loads the client
// through the host's dynamic linker after the service, from the same module
// path; the service is then already in the process, and the client's link to
// it (by its file name) binds to that one copy. korv never maps the service
// itself.
//
// The client registers the service kClientService when it is initialised
// and exports kClientInterfaceSymbol, a function that gives the one
// ModuleClient. Both sides are built from this tree with one compiler, so
// the interface is plain C++ (virtual calls, standard types).

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "apps/korv/dependency_report.h"
#include "apps/korv/dependency_tree.h"
#include "apps/korv/packed_references.h"
#include "apps/korv/path_display.h"

class KrApDocument;

namespace Korv::Cli {

inline constexpr wchar_t kClientModule[] = L"KorvClient.krx";
inline constexpr wchar_t kClientService[] = L"KorvClientService";
inline constexpr char kClientInterfaceSymbol[] = "korvClientInterface";

// The module's events written as lines (see apps/korv/client/event_log.h).
// Detach() before the module goes; destroying it detaches too.
class EventLog {
 public:
  virtual ~EventLog() = default;
  // Hooks the events of the sources the module has made (after it loaded).
  virtual void Attach() = 0;
  // Unhooks from the sources that still exist.
  virtual void Detach() = 0;
  virtual std::size_t linesWritten() const noexcept = 0;
};

// What korv watch asks of the module: the files the open drawings depend
// on, looked at again when something changed in their folders (see
// apps/korv/client/dependency_watch.h). Detaches from the module's events
// when destroyed; destroy it before the module goes.
class DependencyWatch {
 public:
  // What the folders said since the last look (native paths).
  struct Changes {
    // Folders something happened in.
    std::vector<std::string> folders;
    // Entries renamed within the watched folders: (old path, new path).
    std::vector<std::pair<std::string, std::string>> renames;
    // Watched folders that went (deleted or moved away).
    std::vector<std::string> foldersGone;
  };

  virtual ~DependencyWatch() = default;
  // The native folders of every file watched, each once (the drawings' own
  // among them), whether they exist or not.
  virtual std::vector<std::string> Folders() const = 0;
  virtual std::size_t FilesWatched() const noexcept = 0;
  // Looks at the files of the folders named, writes one line per change
  // confirmed by the file's time, and (when asked to) reloads what changed.
  // Leaves no host object open.
  virtual void Look(Changes const& changes) = 0;
  // Asks the module again which files there are, after the host ran what
  // was queued to it (a reload sent as a command may bring new files). New
  // files are watched from their state now; nothing is written.
  virtual void Refresh() = 0;
};

class ModuleClient {
 public:
  // The tree of the document's drawing; the document must be the current
  // one. Leaves no host object open.
  virtual DependencyTree BuildDependencyTree(KrApDocument& document) const = 0;
  // Every file the document's drawing depends on, through the module's
  // requests; the document must be the current one. With a repository
  // folder (native; empty for none) the most-recent request is asked too.
  // Throws std::runtime_error naming the repository's manifest or folder
  // when it cannot be used. Leaves nothing open.
  virtual DependencyReport BuildDependencyReport(KrApDocument& document, std::string const& repository) const = 0;
  // An event log writing to `out`; `out` and `paths` must outlive it.
  virtual std::unique_ptr<EventLog> MakeEventLog(std::ostream& out, PathDisplay const& paths, bool json) const = 0;
  // korv pack: rewrites the saved paths of the document's own references
  // whose files are packed (`placeOf`) to relative ones, kind by kind, and
  // saves the drawing. The document must be the current one and a packed
  // copy; nothing else is written. Leaves nothing open.
  virtual std::vector<RewrittenReference> RewritePackedReferences(KrApDocument& document,
                                                                  PackedPlace const& placeOf) const = 0;

  // A watch of every file the documents depend on, as the module's requests
  // give them now; its lines and (hooked at once) the module's events go to
  // `out`. With `reload`, what changed on disk is reloaded through the
  // module's reload request. The documents, `out` and `paths` must outlive
  // it.
  virtual std::unique_ptr<DependencyWatch> MakeDependencyWatch(std::vector<KrApDocument*> const& documents,
                                                               std::ostream& out, PathDisplay const& paths, bool json,
                                                               bool reload) const = 0;

  virtual ~ModuleClient() = default;
};

using ClientInterfaceFunction = ModuleClient const* (*)();

}  // namespace Korv::Cli
