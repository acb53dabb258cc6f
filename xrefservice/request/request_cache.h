#pragma once

// A document's request cache: while the Coffra add-in keeps it enabled (an
// exkr_service::AutoEnableRequestCache for the document is alive), records
// that a request has answered stay here, keyed by their identifier, and are
// copied into later requests over the same references instead of being
// computed again; the document's reference graph is built once and kept.
//
// Only records with a non-null object id are ever stored: the identifiers'
// order is a strict weak order only over non-null ids. Records are found by
// object id alone, since identifiers with equal non-null ids are equal
// whatever their types.
//
// Copying copies the count and both maps and shares the graph; moving moves
// them. Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/records/file_identifier.h"

class KrApDocument;
class KrDbXrefGraph;

namespace exkr_service {

class KRX_API RequestCache {
 public:
  using Records = std::map<Attachment::FileIdentifier, Attachment::FileData>;
  using NameMap = std::map<std::wstring, std::int64_t>;

  RequestCache() = default;
  RequestCache(RequestCache const&) = default;
  RequestCache(RequestCache&&) = default;
  RequestCache& operator=(RequestCache const&) = default;
  RequestCache& operator=(RequestCache&&) = default;
  ~RequestCache() = default;

  bool Enabled() const noexcept { return enableCount_ > 0; }
  std::int32_t EnableCount() const noexcept { return enableCount_; }

  // Empties the name map and the records and releases the graph; the
  // enable count stays.
  void clear();

  // When the document's cache is enabled and the record's id is not null:
  // the cached record of an equal identifier gets the record assigned, or a
  // copy is stored. Otherwise nothing.
  static void AddOrUpdateItem(KrApDocument const& document, Attachment::FileData const& record);
  // The same rule on this cache.
  void AddOrUpdate(Attachment::FileData const& record);

  // The cached record of an equal identifier, or null. Null for a null id.
  Attachment::FileData* Find(Attachment::FileIdentifier const& identifier);
  // Stores a copy of `record` under its identifier when its id is not null
  // and no equal identifier is stored yet; answers the stored record (the
  // one already there, when there was one), or null for a null id.
  Attachment::FileData* Insert(Attachment::FileData const& record);
  Records const& records() const noexcept { return records_; }

  // The document's reference graph, built by the children requests and
  // kept until the next clearing, enabled or not.
  boost::shared_ptr<KrDbXrefGraph> const& Graph() const noexcept { return graph_; }
  void SetGraph(boost::shared_ptr<KrDbXrefGraph> graph) noexcept { graph_ = std::move(graph); }

  // A map of names to values for the add-in's own use; the system neither
  // fills nor reads it.
  NameMap& Names() noexcept { return names_; }
  NameMap const& Names() const noexcept { return names_; }

 private:
  friend class AutoEnableRequestCache;

  std::int32_t enableCount_ = 0;
  boost::shared_ptr<KrDbXrefGraph> graph_;
  NameMap names_;
  Records records_;
};

}  // namespace exkr_service
