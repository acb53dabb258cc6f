/*
 * Works out the status to show for a file from what the host knows of a reference or from what a
 * record already holds. The graph-node overload starts from the plain status mapping and refines
 * its result with the node's other fields. The record overload does not consult the host: it reads
 * the stored status and most-recent set, and writes its answer back. SetLocalFileInfo fills a
 * record from the local disk.
 */
#include "xrefservice/records/file_data_status_mapping.h"

#include "host/db/date.h"
#include "host/db/xref_graph_node.h"

namespace Attachment {

namespace {

using Status = Coffra::FileDataStatus;

// A repository-side status that this module never produces and that the
// alternate form folds into LoadedAlternate with Loaded.
constexpr auto kRepositoryLoaded = static_cast<Status::Value>(13);

// The refinement of NotFound and Unresolved by the read substatus; the
// given status when the substatus is none of these.
Status::Value RefineByReadSubstatus(Status::Value status, int substatus) {
  // The substatus alone picks the result: 37 gives ReadFailure2 for NotFound and Unresolved alike,
  // so the two can no longer be told apart once a case matches.
  switch (substatus) {
    case 1:
      return Status::ReadFailure1;
    case 37:
    case 434:
    case 435:
      return Status::ReadFailure2;
    case 190:
    case 314:
      return Status::ReadFailure3;
    case 72:
    case 73:
    case 74:
    case 75:
      return Status::ReadFailure4;
    case 77:
    case 433:
    case 500:
    case 501:
    case 502:
      return Status::ReadFailure5;
    default:
      return status;
  }
}

}  // namespace

Coffra::FileDataStatus::Value GetFileDataStatus(KrDb::XrefStatus status) {
  switch (status) {
    case KrDb::kNotAnXref:
      return Status::NotAnXref;
    case KrDb::kResolved:
      return Status::Loaded;
    case KrDb::kUnloaded:
      return Status::Unloaded;
    case KrDb::kUnreferenced:
      return Status::Unreferenced;
    case KrDb::kFileNotFound:
      return Status::NotFound;
    case KrDb::kUnresolved:
      return Status::Unresolved;
  }
  // Reached by a number outside the six cases, such as 6 cast to the enumeration.
  return Status::None;
}

Coffra::FileDataStatus::Value GetFileDataStatus(KrDbXrefGraphNode const& node) {
  Status::Value const status = GetFileDataStatus(node.xrefStatus());
  switch (status) {
    case Status::NotFound:
    case Status::Unresolved:
      return RefineByReadSubstatus(status, node.xrefReadSubstatus());
    case Status::Unreferenced:
      return node.isMarked(KrDbXrefGraphNode::kInUnresolvedTree) ? Status::UnreferencedInUnresolvedTree : status;
    case Status::Loaded:
      return node.xrefNotificationStatus() == KrDbXrefGraphNode::kNotifyNewerVersionAvailable ? Status::NeedsReload
                                                                                              : status;
    default:
      return status;
  }
}

Coffra::FileDataStatus::Value GetFileDataStatus(FileData& record, bool alternate) {
  // Returns before the write at the end, so the stored status survives. An unset type also reads
  // as ActiveDwg, so set the type before asking.
  if (record.FileType() == FileType::ActiveDwg) {
    return alternate ? Status::NoneAlternate : Status::None;
  }
  Status::Value const stored = record.GetFileDataInfo().status.get_value_or(Status::None);
  Status::Value value = stored;
  if (stored == Status::UnreferencedNotFound) {
    value = Status::Unreferenced;
  } else if (stored == Status::Loaded) {
    std::int32_t const mostRecent = record.MostRecent();
    // A most-recent value of 2 or 6 names the local file without the memory copy and gives
    // NeedsReload; 3 names both, so the status stays Loaded.
    if ((mostRecent & FileData::kMostRecentInMemory) == 0 && (mostRecent & FileData::kMostRecentLocal) != 0) {
      value = Status::NeedsReload;
    }
  }
  // Runs after the reload check, so a Loaded record with most recent 2 is already NeedsReload here
  // and keeps that value, which has no alternate form.
  if (alternate) {
    if (value == Status::None) {
      value = Status::NoneAlternate;
    } else if (value == Status::Loaded || value == kRepositoryLoaded) {
      value = Status::LoadedAlternate;
    } else if (value == Status::Unloaded) {
      value = Status::UnloadedAlternate;
    }
  }
  // The next call starts from this value: a stored 22 is Unreferenced from now on, and an absent
  // status has become a present None.
  record.SetFileDataStatus(value);
  return value;
}

// Either setter may make local true, but a zero checksum with an all-zero time leaves an absent or
// false local as it was.
void SetLocalFileInfo(FileData& record, SYSTEMTIME const& lastWriteTime, std::int64_t checkSum) {
  record.SetLocalCheckSum(checkSum);
  KrDbDate date;
  date.setTime(lastWriteTime);
  record.SetLocalTime(date);
}

}  // namespace Attachment
