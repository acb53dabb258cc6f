/*
 * Lists a drawing's direct dependencies by finding its node in the document's cached reference
 * graph and collecting what hangs below it. The free functions go from database to document, run a
 * KorvanChildren_ processor on that document's context and take its results. With a parent record,
 * NodeOf first names and types the record, then gives an attached drawing its id, because the
 * graph is searched by id; without one, ContextNode picks the node from the context's database.
 * Both also answer a root flag, which goes to the collector with the node.
 */
#include "xrefservice/request/korvan_children.h"

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/host_application_services.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/references/xref_lookup.h"
#include "xrefservice/request/cached_xref_graph.h"
#include "xrefservice/request/child_collectors.h"
#include "xrefservice/request/definitions_by_path.h"
#include "xrefservice/request/filename_and_type.h"

namespace Request {

namespace {

using Attachment::FileData;
using Attachment::FileType;

KrApDocument const* DocumentOf(KrDbDatabase const& database) {
  KrApDocManager const* const manager = krDocManagerPtr();
  return manager != nullptr ? manager->document(&database) : nullptr;
}

}  // namespace

void ResolveObjectId(KrDbDatabase const& database, FileData& record) {
  DefinitionsByPath definitions(&database);
  ResolveObjectId(database, record, definitions);
}

// An id already set wins, whatever the name says. Otherwise the record needs its type set, since
// the type picks the lookup; with a type that has no lookup here, such as Other or ActiveDwg, the
// id stays null. `definitions` must have been made from the same database.
void ResolveObjectId(KrDbDatabase const& database, FileData& record, DefinitionsByPath& definitions) {
  if (!record.KrdbObjectId().isNull()) return;
  KrDbDatabase* const changeable = const_cast<KrDbDatabase*>(&database);
  Util::AbsoluteFilePath const path = record.AbsoluteFilePath();
  switch (record.FileType()) {
    case FileType::Xref:
      record.SetKrdbObjectId(ZdxUtil::GetXrefObjectId(database, record.FullFileName()));
      break;
    case FileType::RasterImage:
    case FileType::DwfUnderlay:
    case FileType::DgnUnderlay:
    case FileType::PdfUnderlay:
      record.SetKrdbObjectId(definitions.Find(record.FileType(), path));
      break;
    case FileType::PointCloud:
      record.SetKrdbObjectId(ZdxUtil::PointCloudDef::ObjectId(path, &database));
      break;
    case FileType::PointCloudEx:
      record.SetKrdbObjectId(ZdxUtil::PointCloudDefEx::ObjectId(path, &database));
      break;
    case FileType::PLModel:
      record.SetKrdbObjectId(ZdxUtil::PLModelDef::ObjectId(path, changeable));
      break;
    default:
      break;
  }
}

KorvanChildren_::~KorvanChildren_() = default;

KrDbXrefGraph const& KorvanChildren_::Graph() const {
  KrDbDatabase const& database = *GetContext().Database();
  return *CachedXrefGraph(database, GetContext().Document());
}

KrDbXrefGraphNode const* KorvanChildren_::NodeOf(FileData& parent, bool& root) const {
  KrDbXrefGraph const& graph = Graph();
  // The caller's record changes only when it has been filled.
  FileData record = parent;
  FilenameAndType_ names{Context(GetContext().Document())};
  KrDbXrefGraphNode const* const node = NodeOf(record, root, graph, names);
  // Reached also when there is no node, so that a parent without children still comes back named
  // and typed.
  parent = std::move(record);
  return node;
}

KrDbXrefGraphNode const* KorvanChildren_::NodeOf(FileData& record, bool& root, KrDbXrefGraph const& graph,
                                                 FilenameAndType_& names) const {
  // As the file-name-and-type request on the record alone (twice for an
  // attached drawing), then its id from its path.
  names.Name(record);
  root = false;
  if (!record.IsFileTypeSet()) return nullptr;
  if (record.FileType() == FileType::ActiveDwg) {
    root = true;
    return graph.rootNode();
  }
  if (record.FileType() != FileType::Xref) return nullptr;
  // Changes nothing when the first pass left both name and type set; it matters for a record that
  // is typed but still unnamed.
  names.Name(record);
  ResolveObjectId(*GetContext().Database(), record);
  return graph.xrefNode(record.KrdbObjectId());
}

// The first record alone is taken as the parent and filled in place; further ones are ignored.
void KorvanChildren_::Process(std::vector<FileData>& records, int /*option*/) {
  if (records.empty()) return;
  bool root = false;
  if (KrDbXrefGraphNode const* const node = NodeOf(records.front(), root)) {
    Detail::CollectChildren(Graph(), *node, root, results_);
  }
}

// The context's drawing counts as root just while it is the host's working database. Otherwise its
// node is looked up by database and `root` is false, unlike NodeOf, which answers root for
// ActiveDwg whatever the working database is.
KrDbXrefGraphNode const* KorvanChildren_::ContextNode(bool& root) const {
  KrDbDatabase const* const database = GetContext().Database();
  KrDbXrefGraph const& graph = Graph();
  KrDbHostApplicationServices const* const services = krdbHostApplicationServices();
  root = services != nullptr && services->workingDatabase() == database;
  return root ? graph.rootNode() : graph.xrefNode(database);
}

void KorvanChildren_::Process() {
  bool root = false;
  if (KrDbXrefGraphNode const* const node = ContextNode(root)) {
    Detail::CollectChildren(Graph(), *node, root, results_);
  }
}

std::vector<FileData> KorvanChildren(FileData& parent, KrDbDatabase const& database) {
  KrApDocument const* const document = DocumentOf(database);
  if (document == nullptr) return {};
  KorvanChildren_ processor{Context(*document)};
  // The processor fills a copy, which is written back after Process returns; if it throws, the
  // caller's parent is unchanged.
  std::vector<FileData> records{parent};
  processor.Process(records, 0);
  parent = records.front();
  return processor.TakeResults();
}

std::vector<FileData> KorvanChildren(KrDbDatabase const& database) {
  KrApDocument const* const document = DocumentOf(database);
  if (document == nullptr) return {};
  return KorvanChildren(*document);
}

std::vector<FileData> KorvanChildren(KrApDocument const& document) {
  KorvanChildren_ processor{Context(document)};
  processor.Process();
  return processor.TakeResults();
}

}  // namespace Request
