/*
 * Reaches each document's CDocData through a single manager, and finds the way back from data to
 * document by searching the host's documents. Flags are numbered from one and checked on each
 * access, and work on the term xref map is handed to TermXrefMap with this object as its state.
 */
#include "xrefservice/request/doc_data.h"

#include <memory>
#include <stdexcept>

#include "host/app/document_manager.h"
#include "xrefservice/request/doc_data_manager.h"
#include "xrefservice/termmap/term_xref_map.h"

namespace exkr_service {

template <typename T>
T& DocDataBaseT<T>::docData(KrApDocument const& document) {
  return T::GetDocVars().docData(document);
}

template <typename T>
KrApDocument* DocDataBaseT<T>::document() const {
  KrApDocManager const* const manager = krDocManagerPtr();
  if (manager == nullptr) return nullptr;
  auto& vars = T::GetDocVars();
  for (auto it = manager->newKrApDocumentIterator(); !it->done(); it->step()) {
    // Asking only documents that have data: finding this object's document
    // must not make data for the others.
    KrApDocument* const candidate = it->document();
    // Compared by address, so a copy of a document's data belongs to no document and gets null.
    if (vars.FindData(candidate) == this) return candidate;
  }
  return nullptr;
}

// The template's members are defined in this source file, so other sources can link to them only
// through this instantiation.
template class DocDataBaseT<CDocData>;

CDocData::CDocData() : alive_(std::make_shared<bool const>(true)) {
  flags_[kFlagTermXrefMapEmpty - 1] = true;
}

// The copy gets a token of its own: were alive_ shared, holders of a weak reference to the
// source's token would still see it as alive after the source's end, for as long as the copy
// lived.
CDocData::CDocData(CDocData const& other)
    : DocDataBaseT<CDocData>(other),
      documentCheckSum_(other.documentCheckSum_),
      flags_(other.flags_),
      undoSetupMask_(other.undoSetupMask_),
      cache_(other.cache_),
      termXrefMapId_(other.termXrefMapId_),
      alive_(std::make_shared<bool const>(true)) {}

CDocData& CDocData::operator=(CDocData const& other) {
  documentCheckSum_ = other.documentCheckSum_;
  flags_ = other.flags_;
  undoSetupMask_ = other.undoSetupMask_;
  cache_ = other.cache_;
  termXrefMapId_ = other.termXrefMapId_;
  return *this;  // alive_ is this object's own
}

CDocData::~CDocData() = default;

krap::DataManager<CDocData>& CDocData::GetDocVars() {
  // Destroyed when the library unloads, detaching from the host then.
  static krap::DataManager<CDocData> manager;
  return manager;
}

bool CDocData::Flag(int number) const {
  // Checked before the cast, because 0 would turn into a huge index; flag 1 is at index 0.
  if (number < 1 || number > kFlagCount) throw std::out_of_range("CDocData::Flag: no such flag");
  return flags_[static_cast<std::size_t>(number - 1)];
}

void CDocData::SetFlag(int number, bool value) {
  if (number < 1 || number > kFlagCount) throw std::out_of_range("CDocData::SetFlag: no such flag");
  flags_[static_cast<std::size_t>(number - 1)] = value;
}

void CDocData::setUpUndo() { TermXrefMap::SetUp(*this); }

void CDocData::GetBeginItemInTermXrefMap(std::wstring& key, std::vector<std::wstring>& names) const {
  TermXrefMap::GetBeginItem(*this, key, names);
}

void CDocData::EraseItemInTermXrefMap(std::wstring const& key) { TermXrefMap::EraseItem(*this, key); }

}  // namespace exkr_service
