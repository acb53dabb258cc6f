#pragma once

// The data the system keeps for each open document: the checksum of the
// document's own file, the state flags of the event reactors, the undo
// set-up mask, the request cache and the id of the document's term-xref map.
//
// The data of a document is made, with the defaults below, by the first
// request, reactor or event that asks for it (docData), and destroyed when
// the host reports the document destroyed. All of it belongs to one
// process-wide manager (GetDocVars(), request/doc_data_manager.h). A
// reference to a document's data is good until then. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/request/request_cache.h"

class KrApDocument;

namespace krap {
template <typename T>
class DataManager;
}

namespace exkr_service {

// The base of per-document data types: finds the data of a document, and
// the document of a data object.
template <typename T>
class KRX_API DocDataBaseT {
 public:
  DocDataBaseT() = default;
  DocDataBaseT(DocDataBaseT const&) = default;
  DocDataBaseT& operator=(DocDataBaseT const&) = default;
  virtual ~DocDataBaseT() = default;

  // The document's data, made with its defaults on first use.
  static T& docData(KrApDocument const& document);
  // The open document whose data this is; null when no open document has
  // it (a copy, or data of a document that is gone).
  KrApDocument* document() const;
};

class KRX_API CDocData;
extern template class KRX_API DocDataBaseT<CDocData>;

class KRX_API CDocData : public DocDataBaseT<CDocData> {
 public:
  // State flags, numbered from 1. The reactors own them; the named ones
  // are those whose meaning other components rely on.
  static constexpr int kFlagCount = 8;
  static constexpr int kFlagXrefFileLock = 1;   // the host locks a reference file for the system
  static constexpr int kFlagOpening = 2;        // the drawing is being opened
  static constexpr int kFlagTermXrefMapEmpty = 6;
  static constexpr int kFlagRefEdit = 7;        // a reference edit is active
  static constexpr int kFlagUndoRedo = 8;       // an undo or redo is running

  // Undo set-up mask bits.
  static constexpr std::int32_t kUndoCustomObjErased = 1;
  static constexpr std::int32_t kUndoRefreshRequired = 2;
  static constexpr std::int32_t kUndoToggleRefreshRequired = 4;

  CDocData();
  // Copies every field. The copy is data of its own: an enabler of the
  // original's cache does not act on it.
  CDocData(CDocData const& other);
  CDocData& operator=(CDocData const& other);
  ~CDocData() override;

  // The process-wide manager of all documents' data.
  static krap::DataManager<CDocData>& GetDocVars();

  std::int64_t DocumentCheckSum() const noexcept { return documentCheckSum_; }
  void SetDocumentCheckSum(std::int64_t checkSum) noexcept { documentCheckSum_ = checkSum; }

  // Flag `number` (1 to kFlagCount); a number outside throws
  // std::out_of_range. All are false at first but kFlagTermXrefMapEmpty.
  bool Flag(int number) const;
  void SetFlag(int number, bool value);

  std::int32_t GetUndoSetupMask() const noexcept { return undoSetupMask_; }
  void SetUndoSetupMask(std::int32_t mask) noexcept { undoSetupMask_ = mask; }
  bool IsUndoSetupCustomObjErased() const noexcept { return (undoSetupMask_ & kUndoCustomObjErased) != 0; }
  bool IsUndoSetupRefreshRequired() const noexcept {
    return (undoSetupMask_ & (kUndoRefreshRequired | kUndoToggleRefreshRequired)) != 0;
  }
  bool IsUndoSetupToggleRefreshRequired() const noexcept {
    return (undoSetupMask_ & kUndoToggleRefreshRequired) != 0;
  }
  // Clears the toggled-refresh bit, leaving the others.
  void UndoSetupToggleRefresh() noexcept { undoSetupMask_ &= ~kUndoToggleRefreshRequired; }

  RequestCache& Cache() noexcept { return cache_; }
  RequestCache const& Cache() const noexcept { return cache_; }

  // The document's ExKrTermXrefMap object; null until it is set up.
  KrDbObjectId TermXrefMapId() const noexcept { return termXrefMapId_; }
  void SetTermXrefMapId(KrDbObjectId id) noexcept { termXrefMapId_ = id; }
  // Makes the document's ExKrTermXrefMap (termmap/term_xref_map.h), a
  // non-persistent object of its database, and stores its id; the
  // document's modification state and undo record are left as they were.
  void setUpUndo();
  // The map's first entry (GetFirstItem) and erasing an entry (EraseItem),
  // when the document has a map that is not erased; else nothing.
  void GetBeginItemInTermXrefMap(std::wstring& key, std::vector<std::wstring>& names) const;
  void EraseItemInTermXrefMap(std::wstring const& key);

  // Lives exactly as long as this object (copies get their own): lets a
  // holder of a pointer to the data tell whether the data is still there.
  std::weak_ptr<void const> Liveness() const noexcept { return alive_; }

 private:
  std::int64_t documentCheckSum_ = 0;
  std::array<bool, kFlagCount> flags_{};
  std::int32_t undoSetupMask_ = 0;
  RequestCache cache_;
  KrDbObjectId termXrefMapId_;
  std::shared_ptr<void const> alive_;
};

}  // namespace exkr_service
