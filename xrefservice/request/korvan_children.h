#pragma once

// The children requests: which files a drawing depends on.
//
// KorvanChildren lists the direct dependencies of a drawing (the request
// document's own, or one attached drawing of it): the drawings it attaches
// (with their status), then its images, underlays, data links, point
// clouds of both generations and models. For the document's own drawing
// seen as the host's working database, a drawing of the graph that nothing
// attaches is listed too. A parent that is neither the document's drawing
// nor an attached drawing, or an attached drawing the graph does not hold,
// has no children. The parent is filled by the file-name-and-type request.
//
// KorvanNestedChildren lists them recursively through attached drawings,
// each dependency once (ordered by identifier), the document's own drawing
// left out, names and types filled. Each drawing of the graph is expanded
// once, so shared nesting costs what the graph's size costs, and a graph
// that keeps its cycles (the mechanical vertical's) ends.
//
// The document's reference graph is the cached one (cached_xref_graph.h).
// A database that no open document shows has no children. Nothing opened
// here stays open. Main thread only.

#include <utility>
#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/processor.h"

class KrApDocument;
class KrDbDatabase;
class KrDbXrefGraph;
class KrDbXrefGraphNode;

namespace Request {

class DefinitionsByPath;
class FilenameAndType_;

KRX_API std::vector<Attachment::FileData> KorvanChildren(Attachment::FileData& parent, KrDbDatabase const& database);
KRX_API std::vector<Attachment::FileData> KorvanChildren(KrDbDatabase const& database);
KRX_API std::vector<Attachment::FileData> KorvanChildren(KrApDocument const& document);

// When the record has no id, the id of the object its full name and type
// name in the database (null when none).
KRX_API void ResolveObjectId(KrDbDatabase const& database, Attachment::FileData& record);
// The same for one of many records of a request: images and underlays are
// found in `definitions`, the database's, so that their dictionaries are
// walked once for all the records.
KRX_API void ResolveObjectId(KrDbDatabase const& database, Attachment::FileData& record,
                             DefinitionsByPath& definitions);

class KRX_API KorvanChildren_ : public Processor {
 public:
  explicit KorvanChildren_(Context const& context) : Processor(context) {}
  KorvanChildren_(KorvanChildren_ const&) = default;
  virtual ~KorvanChildren_();

  // The children of the parent, records' only element; `option` is unused.
  void Process(std::vector<Attachment::FileData>& records, int option) override;
  // The children of the context's drawing.
  void Process() override;
  using Processor::Get;

  std::vector<Attachment::FileData> const& Results() const noexcept { return results_; }
  // The results handed over whole (the records are not copied); the
  // processor has none after.
  std::vector<Attachment::FileData> TakeResults() noexcept { return std::move(results_); }

  // The graph node and root flag the parent's children come from, the
  // parent filled on the way; null when it has none.
  KrDbXrefGraphNode const* NodeOf(Attachment::FileData& parent, bool& root) const;
  // The same for one record of a walk over `graph` (Graph()), named by
  // `names` (one for the whole walk). The record is filled in place, so that
  // it is left part-filled if naming it throws.
  KrDbXrefGraphNode const* NodeOf(Attachment::FileData& record, bool& root, KrDbXrefGraph const& graph,
                                  FilenameAndType_& names) const;
  // The same for the context's own drawing.
  KrDbXrefGraphNode const* ContextNode(bool& root) const;
  KrDbXrefGraph const& Graph() const;

 private:
  std::vector<Attachment::FileData> results_;
};

}  // namespace Request
