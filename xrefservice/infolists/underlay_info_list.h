#pragma once

// The underlay infos (underlay_info.h) of one underlay class across the
// working drawing and every drawing attached to it at any depth, each
// drawing once (also when drawings attach each other in a cycle), in the
// order found: the working drawing's own first, then the attached drawings
// depth first. The list owns its infos; a copy has its own copies of them.
// Empty and not initialized after construction and clear(). Nothing here
// throws. Main thread only.

#include <map>
#include <memory>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "host/util/kr_string.h"
#include "xrefservice/export.h"
#include "xrefservice/infolists/underlay_info.h"

class KrDbDatabase;
class KrDbXrefGraphNode;
class KrRxClass;

namespace ZdxUtil {

class KRX_API UnderlayInfoList {
 public:
  // What getUnderlayInfoMap answers for a list not initialized.
  static constexpr Korv::ErrorStatus kNotInitialized = static_cast<Korv::ErrorStatus>(374);

  using Infos = std::vector<std::unique_ptr<UnderlayInfo>>;
  using const_iterator = Infos::const_iterator;

  explicit UnderlayInfoList(const KrRxClass* definitionClass);
  UnderlayInfoList(UnderlayInfoList const& other);
  UnderlayInfoList& operator=(UnderlayInfoList const& other);
  virtual ~UnderlayInfoList();

  // Deletes the infos; the list is not initialized.
  void clear();
  std::size_t size() const noexcept { return infos_.size(); }
  const_iterator begin() const noexcept { return infos_.begin(); }
  const_iterator end() const noexcept { return infos_.end(); }

  // Fills the list from the host's working drawing and the drawings its
  // reference graph holds (with `includeGhosts`, erased references too, and
  // cycles broken). False, the list empty, without a working drawing or
  // when the graph cannot be built.
  bool initialize(bool includeGhosts);
  // The infos by definition id (the first of two with one id stays).
  // kNotInitialized, `map` untouched, before initialize().
  Korv::ErrorStatus getUnderlayInfoMap(std::map<KrDbObjectId, UnderlayInfo*>& map) const;
  // processChanges of every info with changes, in list order: false only
  // for a list not initialized.
  bool processChanges();

 protected:
  // The node's drawing and, depth first, every drawing below it, each once.
  bool setListFromXrefs(KrDbXrefGraphNode* node);
  // The definitions in `database`'s class dictionary, named with `prefix`
  // and "|" when a prefix is given.
  bool setListFromDb(KrDbDatabase* database, const KrDbObjectId& xrefBlockId, const std::wstring& prefix);

 private:
  const KrRxClass* class_;
  KrString key_;
  Infos infos_;
  bool initialized_ = false;
};

}  // namespace ZdxUtil
