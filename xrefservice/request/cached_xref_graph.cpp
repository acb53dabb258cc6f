#include "xrefservice/request/cached_xref_graph.h"

#include <cstdint>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/editor_reactor.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/hostutil/auto_doc_lock.h"
#include "xrefservice/hostutil/auto_push_pop_dbmod.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/doc_data_manager.h"

namespace Request {

void BuildXrefGraph(KrDbDatabase const& database, KrApDocument const& document, KrDbXrefGraph& graph) {
  // Building the graph is no change of the user's; the lock is the
  // document's, and the host changes nothing it would save.
  KrApDocument& host = const_cast<KrApDocument&>(document);
  KrxUtil::AutoPushPopDBMOD const dbmod(host);
  Coffra::AutoDocLock const lock(&host);
  static_cast<void>(ZdxUtil::GetHostDwgXrefGraph(database, graph, true));
  graph.markUnresolvedTrees();
}

namespace {

// A kept graph names the databases of the drawings it holds. When the host
// loads, unloads or replaces attached drawings (a reference subcommand, or
// a command such as undo or paste that may do so) those databases can be
// gone, so every document's kept graph goes then; the next request builds
// the graph of the drawings as they are.
class ReleaseOnReferenceChanges final : public KrEditorReactor {
 public:
  ReleaseOnReferenceChanges() = default;
  ReleaseOnReferenceChanges(ReleaseOnReferenceChanges const&) = delete;
  ReleaseOnReferenceChanges& operator=(ReleaseOnReferenceChanges const&) = delete;
  ~ReleaseOnReferenceChanges() override {
    if (Attached()) editor_->removeReactor(this);
  }

  // Attached to the running session's editor, once per session.
  void Watch() {
    if (Attached()) return;
    KrApDocManager const* const manager = krDocManagerPtr();
    KrEditor* const editor = krEditor();
    if (manager == nullptr || editor == nullptr) return;
    editor->addReactor(this);
    editor_ = editor;
    generation_ = manager->generation();
  }

  void referenceSubcommandStarts(int /*subcommand*/, KrDbObjectIdArray const& /*blocks*/) override { Release(); }
  void commandEnded(const wchar_t* /*commandName*/) override { Release(); }
  void commandCancelled(const wchar_t* /*commandName*/) override { Release(); }
  void commandFailed(const wchar_t* /*commandName*/) override { Release(); }

 private:
  static void Release() { exkr_service::CDocData::GetDocVars().ReleaseGraphs(); }
  bool Attached() const {
    KrApDocManager const* const manager = krDocManagerPtr();
    return editor_ != nullptr && manager != nullptr && manager->generation() == generation_ && krEditor() == editor_;
  }

  KrEditor* editor_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace

boost::shared_ptr<KrDbXrefGraph> CachedXrefGraph(KrDbDatabase const& database, KrApDocument const& document) {
  exkr_service::RequestCache& cache = exkr_service::CDocData::docData(document).Cache();
  if (cache.Graph() != nullptr) return cache.Graph();
  static ReleaseOnReferenceChanges releaser;
  releaser.Watch();
  boost::shared_ptr<KrDbXrefGraph> const graph(new KrDbXrefGraph);
  cache.SetGraph(graph);
  BuildXrefGraph(database, document, *graph);
  return graph;
}

}  // namespace Request
