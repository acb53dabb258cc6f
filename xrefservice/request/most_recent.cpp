/*
 * Decides which copies of a file count as the most recent and stores the answer on its record as a
 * set of bits. The free functions build a processor for one request and run its steps over the
 * records. The decision comes last because it reads what the earlier steps left on each record. A
 * repository interface supplies the login state, repository fields and comparison; without one,
 * memory and disk decide.
 */
#include "xrefservice/request/most_recent.h"

#include "host/util/file.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/korvan_status.h"
#include "xrefservice/request/local_status.h"
#include "xrefservice/request/xref_notification.h"

namespace Request {

namespace {

using Attachment::FileData;
using Attachment::FileType;

constexpr std::int32_t kInMemory = FileData::kMostRecentInMemory;
constexpr std::int32_t kLocal = FileData::kMostRecentLocal;
constexpr std::int32_t kRepository = FileData::kMostRecentRepository;
constexpr DWORD kReadOnlyAttribute = 1;
constexpr int kDefaultStatusOption = 30;

}  // namespace

MostRecent_::MostRecent_(IMostRecent const* repository, KrApDocument const& document)
    : Processor(Context(document)), repository_(repository) {}

MostRecent_::~MostRecent_() = default;

// A null interface counts as not logged in, which keeps FillMostRecent off its repository branch.
bool MostRecent_::IsAuthenticated() const { return repository_ != nullptr && repository_->IsAuthenticated(); }

void MostRecent_::FillCoffraFileData(FileData& record) const {
  if (repository_ != nullptr) repository_->FillCoffraFileData(GetContext().Document(), record);
}

std::int32_t MostRecent_::CompareCoffraAndLocalEx(FileData& record) const {
  return repository_ != nullptr ? repository_->CompareCoffraAndLocalEx(record)
                                : MostRecent_CompareCoffraAndLocal(record);
}

void MostRecent_::Process(std::vector<FileData>& records, int option) {
  KorvanStatus(GetContext().Document(), records, option);
  LocalStatus_(GetContext()).Process(records, option);
  if (IsAuthenticated()) {
    for (FileData& record : records) FillCoffraFileData(record);
  }
  for (FileData& record : records) FillMostRecent(record);
}

bool MostRecent_::MemoryEqualsLocal(FileData const& record) const {
  switch (record.FileType()) {
    case FileType::ActiveDwg:
      // Needs the local checksum on the record already, so the local status step must run first.
      return exkr_service::CDocData::docData(GetContext().Document()).DocumentCheckSum() == record.LocalCheckSum();
    case FileType::Xref:
      // Relies on the host's change report for the reference; when nothing is reported, the loaded
      // copy counts as equal to the file.
      return !XrefFileChangedSinceLoad(record.KrdbObjectId());
    case FileType::RasterImage:
    case FileType::DwfUnderlay:
    case FileType::DgnUnderlay:
    case FileType::PdfUnderlay:
    case FileType::PointCloud:
    case FileType::PointCloudEx:
    case FileType::PLModel:
      // These types are taken as equal to the local file without comparing anything.
      return true;
    default:
      return false;
  }
}

void MostRecent_::FillMostRecent(FileData& record) const {
  if (record.GetFileDataInfo().mostRecent) return;
  bool const authenticated = IsAuthenticated();
  std::int32_t value = 0;
  // Tested before the repository and local rules, so unsaved changes win even over a newer
  // repository copy.
  if (checkMemoryModified_ && record.InMemory() && record.Modified()) {
    record.SetMostRecent(kInMemory);
    return;
  }
  if (authenticated && record.Coffraed()) {
    if (!record.Local()) {
      record.GetFileDataInfo().mostRecent = kRepository;
      return;
    }
    value = CompareCoffraAndLocalEx(record);
  } else if (record.Local()) {
    value = kLocal;
  } else if (record.InMemory()) {
    record.SetMostRecent(kInMemory);
    return;
  }
  // Memory can only join an answer that includes the local file: 6 (local and repository) gains
  // the memory bit when the contents agree, while 4 (repository alone) stays 4.
  if ((value & kLocal) != 0 && record.InMemory() && MemoryEqualsLocal(record)) value |= kInMemory;
  // With no copy found anywhere this stores 0, which still counts as an answer and is not worked
  // out again.
  record.SetMostRecent(value);
}

void MostRecent_::FillMostRecent_LocalStatus(FileData& record) const {
  // Kept as an optional so that a field that was unset goes back to unset, not to false.
  boost::optional<bool> const saved = record.GetCoffraed();
  record.SetCoffraed(false);
  FillMostRecent(record);
  record.GetFileDataInfo().Coffraed = saved;
}

std::int32_t MostRecent_CompareCoffraAndLocal(FileData const& record) {
  // 0 is no checksum: two files of which neither has one are not known to
  // be equal.
  std::int64_t const repository = record.GetFileDataInfo().CoffraCheckSum.get_value_or(0);
  // Comes before the read-only test, so a read-only file with an equal checksum gives 6, not 4.
  if (repository != 0 && repository == record.LocalCheckSum()) return kLocal | kRepository;
  if (!Util::File::Exists(record.AbsoluteFilePath().str())) return kRepository;
  if ((Util::File::GetAttributes(record.FullFileName()) & kReadOnlyAttribute) != 0) return kRepository;
  return kLocal;
}

namespace {

void Run(IMostRecent const* repository, KrApDocument const& document, std::vector<FileData>& records, int option,
         bool checkMemoryModified) {
  MostRecent_ processor(repository, document);
  processor.SetCheckMemoryModified(checkMemoryModified);
  processor.Process(records, option);
}

void RunOne(IMostRecent const* repository, KrApDocument const& document, FileData& record, int option,
            bool checkMemoryModified) {
  std::vector<FileData> records{record};
  Run(repository, document, records, option, checkMemoryModified);
  // Reached only when the request succeeds; an exception skips this write-back.
  record = records.front();
}

}  // namespace

void MostRecent(IMostRecent const* repository, KrApDocument const& document, FileData& record, int option) {
  RunOne(repository, document, record, option, true);
}

void MostRecent(IMostRecent const* repository, KrApDocument const& document, std::vector<FileData>& records,
                int option) {
  Run(repository, document, records, option, true);
}

// The last argument's type selects the overload: a literal 0 is a status option, while false turns
// the memory check off.
void MostRecent(IMostRecent const* repository, KrApDocument const& document, FileData& record,
                bool checkMemoryModified) {
  RunOne(repository, document, record, kDefaultStatusOption, checkMemoryModified);
}

void MostRecent(IMostRecent const* repository, KrApDocument const& document, std::vector<FileData>& records,
                bool checkMemoryModified) {
  Run(repository, document, records, kDefaultStatusOption, checkMemoryModified);
}

void MostRecent_FillMostRecent(IMostRecent const* repository, KrApDocument const& document, FileData& record) {
  // Runs no status or local step, so the record must already carry those fields.
  MostRecent_(repository, document).FillMostRecent(record);
}

}  // namespace Request
