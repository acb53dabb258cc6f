/*
 * Looks up and drops per-document data held under the document's address, with destroying_
 * carrying the name-to-address link from documentToBeDestroyed to documentDestroyed, which drops
 * nothing for a name that was not noted first.
 */
#include "xrefservice/request/doc_data_manager.h"

#include <iterator>

#include "host/app/document.h"

namespace krap {

DataManager<exkr_service::CDocData>::~DataManager() = default;

exkr_service::CDocData* DataManager<exkr_service::CDocData>::FindData(KrApDocument const* document) {
  auto& held = data();
  auto const found = held.find(const_cast<KrApDocument*>(document));
  return found != held.end() ? &found->second : nullptr;
}

void DataManager<exkr_service::CDocData>::ReleaseGraphs() {
  for (auto& entry : data()) entry.second.Cache().SetGraph(nullptr);
}

void DataManager<exkr_service::CDocData>::documentCreateStarted(KrApDocument* document) {
  data().erase(document);
  // An old note for this address has to go as well: if it stayed, a late report of the old name
  // would erase the data of the new document made at the same address.
  std::erase_if(destroying_, [document](auto const& entry) { return entry.second == document; });
}

void DataManager<exkr_service::CDocData>::documentToBeDestroyed(KrApDocument* document) {
  if (document == nullptr) return;
  std::wstring name = document->fileName();
  if (name.empty()) name = document->cDoc()->GetTitle().GetString();
  destroying_[name] = document;
}

void DataManager<exkr_service::CDocData>::documentDestroyed(const wchar_t* fileName) {
  auto const found = destroying_.find(fileName != nullptr ? fileName : L"");
  if (found == destroying_.end()) return;
  data().erase(found->second);
  destroying_.erase(found);
}

}  // namespace krap
