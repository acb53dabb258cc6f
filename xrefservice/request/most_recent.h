#pragma once

// The most-recent request: which copy of each record's file is the most
// recent one, the copy loaded in the host (FileData::kMostRecentInMemory),
// the local file (kMostRecentLocal) or the repository's (
// kMostRecentRepository); several bits when copies are known to be equal.
//
// Each record gets its status (KorvanStatus, with the option), its local
// status (LocalStatus_), its repository fields from the add-in when it is
// logged in, then FillMostRecent. A record that carries a most-recent value
// already keeps it. Exceptions of the status, name and local steps pass to
// the caller; records served before keep their changes. Main thread only.

#include <cstdint>
#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/i_most_recent.h"
#include "xrefservice/request/processor.h"

class KrApDocument;

namespace Request {

class KRX_API MostRecent_ : public Processor {
 public:
  MostRecent_(IMostRecent const* repository, KrApDocument const& document);
  MostRecent_(MostRecent_ const&) = default;
  MostRecent_(MostRecent_&&) = default;
  virtual ~MostRecent_();

  // Whether a modified copy in memory is the most recent one whatever the
  // other copies are (on by default).
  void SetCheckMemoryModified(bool check) noexcept { checkMemoryModified_ = check; }

  // `option` goes to the status request.
  void Process(std::vector<Attachment::FileData>& records, int option) override;
  using Processor::Process;

  // The decision for one record from what it carries (status, local and
  // repository fields); nothing when it has a most-recent value.
  void FillMostRecent(Attachment::FileData& record) const;
  // The decision as if the file were not in the repository.
  void FillMostRecent_LocalStatus(Attachment::FileData& record) const;

 private:
  bool IsAuthenticated() const;
  void FillCoffraFileData(Attachment::FileData& record) const;
  std::int32_t CompareCoffraAndLocalEx(Attachment::FileData& record) const;
  // The copy in memory is the local file's content.
  bool MemoryEqualsLocal(Attachment::FileData const& record) const;

  IMostRecent const* repository_;
  bool checkMemoryModified_ = true;
};

KRX_API void MostRecent(IMostRecent const* repository, KrApDocument const& document, Attachment::FileData& record,
                        int option);
KRX_API void MostRecent(IMostRecent const* repository, KrApDocument const& document,
                        std::vector<Attachment::FileData>& records, int option);
// With the memory-modified check as given, and the status option 30.
KRX_API void MostRecent(IMostRecent const* repository, KrApDocument const& document, Attachment::FileData& record,
                        bool checkMemoryModified);
KRX_API void MostRecent(IMostRecent const* repository, KrApDocument const& document,
                        std::vector<Attachment::FileData>& records, bool checkMemoryModified);
// FillMostRecent alone, the memory-modified check on.
KRX_API void MostRecent_FillMostRecent(IMostRecent const* repository, KrApDocument const& document,
                                       Attachment::FileData& record);

// The built-in comparison of the local file with the repository's copy:
// equal checksums (0 is none, and equals nothing) give local and
// repository (6); a file missing on disk,
// or a read-only one, the repository's copy (4); else the local file (2).
KRX_API std::int32_t MostRecent_CompareCoffraAndLocal(Attachment::FileData const& record);

}  // namespace Request
