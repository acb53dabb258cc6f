#pragma once

// The local-status request: for each record, whether the file is on the
// local disk (local), when it was last written (local time, in the local
// time zone) and its checksum (local checksum).
//
// The checksum comes from the repository client library
// ("Conduvex.Common.SharedLib.dll", its "GetChecksum"), which the Coffra
// add-in loads into the host process; this module never loads it. Its
// handle is looked up once per process, the first time a file is opened
// for a checksum: a library the add-in loads only after that is not used
// until the process restarts. Without the library, or without the
// function, every checksum is 0 (no checksum), silently.
//
// A record whose local field is set already is left as it is. Otherwise
// the record is served through the document's request cache
// (Processor::ProcessOne with localStatusDone): an attached file with an
// empty name, or a reference whose status is NotFound or
// UnreferencedNotFound, is not local without asking the disk; the drawing
// itself is local only once saved (DWGTITLED), and is then known by
// DWGPREFIX and DWGNAME when they spell its path in any case. A file whose
// time cannot be read keeps no local time but still gets its checksum.
//
// Throws std::range_error ("resbuf.restype is not RTSHORT" / "... RTSTR")
// when the host answers a system variable with another type; the records
// served before keep their answers. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "host/platform/win_types.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/processor.h"

class KrApDocument;

namespace Request {

KRX_API void LocalStatus(KrApDocument const& document, std::vector<Attachment::FileData>& records);
KRX_API void LocalStatus(KrApDocument const& document, Attachment::FileData& record);

// The file's last write time in the local time zone (left as it was when it
// cannot be read) and its checksum through the client library (0 when the
// file cannot be opened or the library or its function is missing).
KRX_API void LocalStatus_GetFileInfo(Util::AbsoluteFilePath const& path, SYSTEMTIME& time, std::int64_t& checkSum);

// The processor behind the request, on a document context.
class KRX_API LocalStatus_ : public Processor {
 public:
  explicit LocalStatus_(Context const& context) : Processor(context) {}
  LocalStatus_(LocalStatus_ const&) = default;
  virtual ~LocalStatus_();

  // `option` is not used.
  void Process(std::vector<Attachment::FileData>& records, int option) override;
  using Processor::Process;
  void Get(Attachment::FileData& record) const override;
  void Copy(Attachment::FileData& target, Attachment::FileData const& source) const override;

 private:
  // Whether the record alone tells the file is local; nothing when only the
  // disk can.
  std::optional<bool> IsLocal(Attachment::FileData const& record) const;
};

}  // namespace Request
