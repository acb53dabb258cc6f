#pragma once

// The base of the request processors: a processor runs one request over a
// vector of file records, filling them in place, on a request context.
// Processors that compute fields record by record serve each record through
// ProcessOne, which uses the document's request cache while it is enabled.
//
// The base is not meant to be deleted through: its destructor is protected;
// each concrete processor has its own, virtual one.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/context.h"

namespace Request {

class KRX_API Processor {
 public:
  explicit Processor(Context const& context) noexcept : context_(context) {}
  Processor(Processor const& other) noexcept = default;
  Processor(Processor&& other) noexcept = default;
  Processor& operator=(Processor const&) noexcept = default;
  Processor& operator=(Processor&&) noexcept = default;

  // Runs the request over the records.
  virtual void Process(std::vector<Attachment::FileData>& records, int option) = 0;
  // Runs the request on its context alone; nothing by default.
  virtual void Process();
  // Computes this request's fields of one record; nothing by default.
  virtual void Get(Attachment::FileData& record) const;
  // Copies this request's fields from a cached record; nothing by default.
  virtual void Copy(Attachment::FileData& target, Attachment::FileData const& source) const;

 protected:
  ~Processor() = default;

  Context const& GetContext() const noexcept { return context_; }

  static boost::optional<Attachment::FileType::Enum> const& GetFileType(Attachment::FileData const& record) noexcept {
    return record.GetFileDataInfo().fileType;
  }
  static boost::optional<std::int32_t> const& GetMostRecent(Attachment::FileData const& record) noexcept {
    return record.GetFileDataInfo().mostRecent;
  }
  static boost::optional<bool> const& GetLocal(Attachment::FileData const& record) noexcept {
    return record.GetFileDataInfo().local;
  }
  static std::wstring const& GetFullFileName(Attachment::FileData const& record) noexcept {
    return record.GetFileDataInfo().fullFileName;
  }
  static std::wstring const& GetDisplayName(Attachment::FileData const& record) noexcept {
    return record.GetFileDataInfo().displayName;
  }
  static boost::optional<bool> const& GetCoffraed(Attachment::FileData const& record) noexcept {
    return record.GetFileDataInfo().Coffraed;
  }

  // Serves one record. While the document's cache is enabled and the
  // record's id is not null: a record already marked `done` is left as it
  // is; a record whose reference is cached gets this request's fields
  // copied from the cached record (computed there first when the cached
  // record was not served by this request yet); any other is computed and
  // a copy stored. Either way the record is then marked `done`. Otherwise
  // the record is computed (Get) and its mark left alone.
  //
  // The document is the context's; for a database context, the document
  // that shows the database. A database without a document has no cache.
  void ProcessOne(Attachment::FileData& record, bool Attachment::FileDataInfo::* done) const;

 private:
  Context context_;
};

}  // namespace Request
