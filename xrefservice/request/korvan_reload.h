#pragma once

// The reload request: reloads every file a list of records names, through
// each kind's handler, typically after the add-in fetched newer copies.
//
// Names, types and ids are filled in the caller's records first; nothing
// else of the reload is written there. The records are then sorted by kind
// into copies (attached drawings, images, underlays, point clouds of each
// generation, models; the drawing itself, data links and files of no known
// kind are not reloaded), each list in the reverse of the request's order.
// Each kind is reloaded in that order, every handler called (an empty list
// too); a record whose file fails to reload does not stop the others. Each
// copy is marked in memory, modified when its status is not eOk, its
// most-recent value computed again when it had one, and stored in the
// document's request cache when that is enabled; then the kind's callback
// (null for none) gets the list and one status per record. Attached
// drawings have no callback; the point-cloud callback serves both
// generations, called once for each that had records.
//
// A record whose stored type is outside the known kinds makes the request
// throw Request::Exceptions::KrReloadException (status 2) before anything
// is reloaded. Main thread only; callbacks run before the request returns.

#include <vector>

#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/i_most_recent.h"
#include "xrefservice/request/processor.h"

class KrApDocument;

namespace Request {

using ReloadCallback = void (*)(std::vector<Attachment::FileData> const& records,
                                std::vector<Korv::ErrorStatus> const& statuses);

KRX_API void KorvanReload(IMostRecent const* repository, KrApDocument const& document,
                          std::vector<Attachment::FileData>& records, ReloadCallback images,
                          ReloadCallback underlays, ReloadCallback pointClouds, ReloadCallback models);
KRX_API void KorvanReload(IMostRecent const* repository, KrApDocument const& document, Attachment::FileData& record,
                          ReloadCallback images, ReloadCallback underlays, ReloadCallback pointClouds,
                          ReloadCallback models);

class KRX_API KorvanReload_ : public Processor {
 public:
  KorvanReload_(IMostRecent const* repository, KrApDocument const& document, ReloadCallback images,
                ReloadCallback underlays, ReloadCallback pointClouds, ReloadCallback models);
  KorvanReload_(KorvanReload_ const&) = default;
  virtual ~KorvanReload_();

  // `option` is not used.
  void Process(std::vector<Attachment::FileData>& records, int option) override;
  using Processor::Process;

 private:
  void Sort(std::vector<Attachment::FileData> const& records);
  // Marks the list's copies with the outcome and hands them to `callback`.
  void Apply(std::vector<Attachment::FileData>& list, std::vector<Korv::ErrorStatus> const& statuses,
             ReloadCallback callback) const;

  IMostRecent const* repository_;
  std::vector<Attachment::FileData> images_;
  std::vector<Attachment::FileData> xrefs_;
  std::vector<Attachment::FileData> underlays_;
  std::vector<Attachment::FileData> pointClouds_;
  std::vector<Attachment::FileData> pointCloudsEx_;
  std::vector<Attachment::FileData> models_;
  ReloadCallback imagesCallback_;
  ReloadCallback underlaysCallback_;
  ReloadCallback pointCloudsCallback_;
  ReloadCallback modelsCallback_;
};

}  // namespace Request
