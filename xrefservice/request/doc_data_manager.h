#pragma once

// The single owner of every document's per-document data: a document-
// manager reactor (the host's KrApDataManager) that keeps one CDocData per
// document and drops it when the host reports the document destroyed.
//
// The host reports a destroyed document by name only, so the manager notes
// each document's name when it is about to be destroyed (its file name, or
// its title when it has none; a later document of the same name replaces
// the note) and, when the host then reports that name destroyed (exact,
// case-sensitive comparison), drops that document's data. Until then the
// data stays, for the reactors that still need it while the document goes.
//
// A document pointer is an address the host may give to a later document.
// So that a new document never inherits data of a destroyed one at the same
// address, whatever the manager still holds under the address of a document
// that is being made is dropped at once (documentCreateStarted).
//
// Made on first use (CDocData::GetDocVars()), once per process; it attaches
// itself to the running session's document manager, again in each new
// session (the data of an ended session's documents is dropped then), and
// detaches when the library unloads. Main thread only.

#include <map>
#include <string>

#include "host/app/data_manager.h"
#include "xrefservice/export.h"
#include "xrefservice/request/doc_data.h"

namespace krap {

template <>
class KRX_API DataManager<exkr_service::CDocData> : public KrApDataManager<exkr_service::CDocData> {
 public:
  DataManager() = default;
  DataManager(DataManager const&) = delete;
  DataManager& operator=(DataManager const&) = delete;
  ~DataManager() override;

  // The documents whose data is kept, and the data of one without making
  // it (null when it has none).
  std::size_t DocumentCount() { return data().size(); }
  exkr_service::CDocData* FindData(KrApDocument const* document);
  // Lets go of the reference graph kept for each document.
  void ReleaseGraphs();

  void documentCreateStarted(KrApDocument* document) override;
  void documentToBeDestroyed(KrApDocument* document) override;
  void documentDestroyed(const wchar_t* fileName) override;

 private:
  std::map<std::wstring, KrApDocument*> destroying_;
};

}  // namespace krap
