/*
 * Sorts a report entry into the words and verdicts that the output code prints and counts. Two
 * switches turn the file type into text, and three predicates judge the entry from its status, its
 * place on disk or in memory and its repository bits. The predicates are independent, so one entry
 * can satisfy several.
 */
#include "apps/korv/dependency_report.h"

#include "xrefservice/records/file_data.h"

namespace Korv::Cli {

using T = Attachment::FileType;
using S = Coffra::FileDataStatus;

// These words are also JSON keys and CSV values, so changing one changes what programs read.
char const* KindName(T::Enum type) {
  switch (type) {
    case T::ActiveDwg: return "drawing";
    case T::Xref: return "xref";
    case T::RasterImage: return "image";
    case T::DwfUnderlay: return "dwf";
    case T::DgnUnderlay: return "dgn";
    case T::PdfUnderlay: return "pdf";
    case T::DataLink: return "datalink";
    case T::DataExtractionLink: return "extraction";
    case T::PointCloud: return "pointcloud";
    case T::PointCloudEx: return "pointcloud2";
    case T::PLModel: return "model";
    case T::Other: return "other";
  }
  return "other";
}

// Singular forms, as Plural adds the ending. KindRank compares these texts literally, so a word
// changed here alone would sort last.
char const* KindWords(T::Enum type) {
  switch (type) {
    case T::ActiveDwg: return "drawing";
    case T::Xref: return "attached drawing";
    case T::RasterImage: return "image";
    case T::DwfUnderlay: return "DWF underlay";
    case T::DgnUnderlay: return "DGN underlay";
    case T::PdfUnderlay: return "PDF underlay";
    case T::DataLink: return "data link";
    case T::DataExtractionLink: return "data extraction";
    case T::PointCloud: return "point cloud";
    case T::PointCloudEx: return "point cloud";
    case T::PLModel: return "model";
    case T::Other: return "other file";
  }
  return "other file";
}

bool IsMissing(ReportEntry const& entry) {
  if (entry.hasStatus) {
    switch (entry.status) {
      case S::NotFound:
      case S::UnloadedNotFound:
      case S::UnreferencedNotFound:
        return true;
      // Other statuses don't settle the matter; the test of disk and memory below still applies to
      // them.
      default:
        break;
    }
  }
  // A file of a kind without a status is missing when it is not on disk;
  // the drawing itself is there (it was opened), saved or not.
  return entry.type != T::ActiveDwg && !entry.local && !entry.inMemory;
}

bool IsStale(ReportEntry const& entry) {
  if (entry.hasStatus && entry.status == S::NeedsReload) return true;
  // The repository holds a newer copy than the one on disk.
  if (entry.mostRecent) {
    // Repository bit alone: stale. Both bits set: the local copy is as recent, so not stale.
    std::int32_t const bits = *entry.mostRecent;
    return (bits & Attachment::FileData::kMostRecentRepository) != 0 &&
           (bits & Attachment::FileData::kMostRecentLocal) == 0;
  }
  return false;
}

bool IsUnresolved(ReportEntry const& entry) {
  if (!entry.hasStatus) return false;
  switch (entry.status) {
    case S::Unresolved:
    case S::UnreferencedInUnresolvedTree:
    case S::ReadFailure1:
    case S::ReadFailure2:
    case S::ReadFailure3:
    case S::ReadFailure4:
    case S::ReadFailure5:
      return true;
    default:
      return false;
  }
}

}  // namespace Korv::Cli
