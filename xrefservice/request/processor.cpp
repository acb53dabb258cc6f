/*
 * Serves file records to a request, through the document's cache when there is one to use. The
 * concrete processor supplies Get and Copy; ProcessOne finds the document, then leaves a marked
 * record alone, copies from a cached record, or computes the record and stores it. The other
 * bodies here are empty defaults.
 */
#include "xrefservice/request/processor.h"

#include "host/app/document_manager.h"
#include "xrefservice/request/doc_data.h"

namespace Request {

void Processor::Process() {}

void Processor::Get(Attachment::FileData& /*record*/) const {}

void Processor::Copy(Attachment::FileData& /*target*/, Attachment::FileData const& /*source*/) const {}

void Processor::ProcessOne(Attachment::FileData& record, bool Attachment::FileDataInfo::* done) const {
  KrApDocument const* document = context_.DocumentPtr();
  if (document == nullptr) {
    KrApDocManager const* const manager = krDocManagerPtr();
    document = manager != nullptr ? manager->document(context_.Database()) : nullptr;
  }
  if (document == nullptr) {
    Get(record);
    return;
  }
  exkr_service::RequestCache& cache = exkr_service::CDocData::docData(*document).Cache();
  if (!cache.Enabled() || record.KrdbObjectId().isNull()) {
    Get(record);
    return;
  }
  if (record.GetFileDataInfo().*done) return;
  Attachment::FileIdentifier const key(record.KrdbObjectId(), record.GetFileDataInfo().fileType);
  if (Attachment::FileData* const cached = cache.Find(key)) {
    if (!(cached->GetFileDataInfo().*done)) {
      Get(*cached);
      cached->GetFileDataInfo().*done = true;
    }
    Copy(record, *cached);
    record.GetFileDataInfo().*done = true;
    return;
  }
  Get(record);
  // The mark goes on before Insert, so the stored copy carries it and a later record with this id
  // is copied, not computed again.
  record.GetFileDataInfo().*done = true;
  cache.Insert(record);
}

}  // namespace Request
