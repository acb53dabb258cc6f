/*
 * Gathers the underlay definitions of one class from the working drawing and its attached
 * drawings, and applies the edits made to the gathered infos. initialize() reads the working
 * drawing's dictionary first, then builds the reference graph and walks it from the root's
 * children; both routes end in setListFromDb(), which turns one dictionary into infos. Marks on
 * the graph's nodes keep a drawing from being listed twice. The map and processChanges() answer
 * failure until initialize() has succeeded.
 */
#include "xrefservice/infolists/underlay_info_list.h"

#include <memory>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/host_application_services.h"
#include "host/db/xref_graph_node.h"
#include "host/underlays/underlay_definition.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace ZdxUtil {

namespace {

using Detail::ScopedOpen;

// The mark of a node whose drawing was listed.
constexpr std::uint32_t kVisited = 1;

}  // namespace

UnderlayInfoList::UnderlayInfoList(const KrRxClass* definitionClass)
    : class_(definitionClass), key_(KrDbUnderlayDefinition::dictionaryKey(definitionClass)) {}

UnderlayInfoList::UnderlayInfoList(UnderlayInfoList const& other)
    : class_(other.class_), key_(other.key_), initialized_(other.initialized_) {
  infos_.reserve(other.infos_.size());
  for (auto const& info : other.infos_) infos_.push_back(std::make_unique<UnderlayInfo>(*info));
}

UnderlayInfoList& UnderlayInfoList::operator=(UnderlayInfoList const& other) {
  if (this == &other) return *this;
  // The clone is complete before anything here changes; the swap hands the old infos to `copy`,
  // which destroys them on return, so pointers taken from them earlier dangle.
  UnderlayInfoList copy(other);
  class_ = copy.class_;
  key_ = copy.key_;
  infos_.swap(copy.infos_);
  initialized_ = copy.initialized_;
  return *this;
}

UnderlayInfoList::~UnderlayInfoList() { clear(); }

void UnderlayInfoList::clear() {
  infos_.clear();
  initialized_ = false;
}

bool UnderlayInfoList::initialize(bool includeGhosts) {
  clear();
  KrDbHostApplicationServices* const services = krdbHostApplicationServices();
  KrDbDatabase* const working = services != nullptr ? services->workingDatabase() : nullptr;
  if (working == nullptr) return false;
  setListFromDb(working, KrDbObjectId(), L"");
  KrDbXrefGraph graph;
  if (GetHostDwgXrefGraph(*working, graph, includeGhosts) != Korv::eOk) {
    // Drops the working drawing's infos added above, so that a failure leaves no partial list.
    clear();
    return false;
  }
  if (graph.numNodes() >= 2) {
    // The root is the working drawing, listed above: its drawings follow.
    KrDbXrefGraphNode* const root = graph.xrefNode(0);
    // An edge that leads back to the root must not list the working drawing again under a prefix.
    root->setMark(kVisited);
    for (KrDbXrefGraphNode* const node : root->outgoing()) setListFromXrefs(node);
  }
  initialized_ = true;
  return true;
}

bool UnderlayInfoList::setListFromXrefs(KrDbXrefGraphNode* node) {
  if (node == nullptr) return false;
  // Depth first, each drawing before what it attaches, in the graph's order;
  // with a stack of its own, since a graph's paths can be as long as it has
  // drawings.
  struct Step {
    KrDbXrefGraphNode* node;
    std::size_t next = 0;
  };
  std::vector<Step> stack;
  // Lists one drawing and pushes it. If the root attaches A and B, and these attach each other, A
  // is listed, then B below it; B's edge to A meets the mark, and the later call for B leaves the
  // stack empty.
  auto enter = [&](KrDbXrefGraphNode* entered) {
    if (entered == nullptr || entered->isMarked(kVisited)) return;
    {
      ScopedOpen<KrDbBlockTableRecord> const block(entered->btrId(), KrDb::kForRead);
      if (block) {
        if (KrDbDatabase* const database = block->xrefDatabase(false)) {
          setListFromDb(database, entered->btrId(), entered->name());
        }
      }
    }
    // Set even when the block did not open or has no database, so the node is not tried again; set
    // before its edges are followed, so a cycle ends here.
    entered->setMark(kVisited);
    stack.push_back({entered});
  };
  enter(node);
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next == static_cast<std::size_t>(top.node->numOut())) {
      stack.pop_back();
      continue;
    }
    enter(top.node->out(static_cast<int>(top.next++)));  // may grow the stack: `top` is not used after
  }
  return true;
}

bool UnderlayInfoList::setListFromDb(KrDbDatabase* database, const KrDbObjectId& xrefBlockId,
                                     const std::wstring& prefix) {
  if (database == nullptr) return false;
  ScopedOpen<KrDbDictionary> const dictionary(UnderlayDictionary::GetDictId(key_, database), KrDb::kForRead);
  if (!dictionary) return false;
  // Prefix "A" and key "plan" give "A|plan"; the working drawing's empty prefix adds no bar.
  std::wstring const namePrefix = prefix.empty() ? prefix : prefix + L"|";
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
    ScopedOpen<KrDbUnderlayDefinition> const definition(entry.id, KrDb::kForRead);
    if (!definition) continue;
    auto info = std::make_unique<UnderlayInfo>(class_);
    info->update(definition.get(), namePrefix + entry.key, xrefBlockId, true);
    infos_.push_back(std::move(info));
  }
  return true;
}

Korv::ErrorStatus UnderlayInfoList::getUnderlayInfoMap(std::map<KrDbObjectId, UnderlayInfo*>& map) const {
  if (!initialized_) return kNotInitialized;
  map.clear();
  // The map borrows the infos: clearing, refilling, assigning to or destroying the list leaves its
  // pointers dangling.
  for (auto const& info : infos_) map.emplace(info->id(), info.get());
  return Korv::eOk;
}

bool UnderlayInfoList::processChanges() {
  if (!initialized_) return false;
  for (auto const& info : infos_) {
    // One info's failure does not stop the next. The change bits survive, so a second call applies
    // the same edits again.
    if (info->changeFields() != 0) info->processChanges();
  }
  return true;
}

}  // namespace ZdxUtil
