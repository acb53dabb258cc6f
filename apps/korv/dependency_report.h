#pragma once

// What `korv deps` reports: every file a drawing depends on, of every kind,
// as the module answers the add-in's requests (built by korv's client
// module, apps/korv/client/dependency_report_builder.h). The drawing first,
// then depth first: each attached drawing followed by what it depends on.
//
// A drawing reached again (attached by several parents) is listed again,
// marked kShared, without its children; one reached again while it is being
// listed (a circular reference) is marked kCycle and not followed. So the
// walk visits each attachment once and always ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xrefservice/records/file_data_status.h"
#include "xrefservice/records/file_type.h"

namespace Korv::Cli {

struct ReportEntry {
  enum class Repeat { kNone, kShared, kCycle };

  // 0 for the drawing itself, 1 for what it depends on directly, and so on.
  int depth = 0;
  // Whether it is the last of its parent's entries (for drawing tree lines).
  bool last = true;
  Attachment::FileType::Enum type = Attachment::FileType::Other;
  // The file's name, or the definition's display name when it names no file.
  std::wstring displayName;
  // The resolved path (a host path); empty when the module gives none.
  std::wstring path;
  // Its native path where the host found the file under that path already
  // (an attached drawing); empty: converted when shown.
  std::string native;
  // Whether the module gives the file a status (attached drawings do; other
  // kinds may not).
  bool hasStatus = false;
  Coffra::FileDataStatus::Value status = Coffra::FileDataStatus::None;
  bool inMemory = false;
  bool modified = false;
  bool local = false;
  // The last write time, local time zone, "YYYY-MM-DD hh:mm:ss"; empty when
  // not local or not known.
  std::string localTime;
  // 0: no checksum (no client library, or the file could not be read).
  std::int64_t checksum = 0;
  // FileData::kMostRecent... bits; empty when no repository was asked.
  std::optional<std::int32_t> mostRecent;
  // An attached drawing attached as an overlay (its block says so).
  bool overlay = false;
  Repeat repeat = Repeat::kNone;
};

struct DependencyReport {
  std::vector<ReportEntry> entries;
};

// The kind's short name, as --kinds and the output spell it ("xref",
// "image", "dwf", "dgn", "pdf", "datalink", "extraction", "pointcloud",
// "pointcloud2", "model", "drawing", "other").
char const* KindName(Attachment::FileType::Enum type);
// Kinds as people read them ("attached drawing", "image", ...).
char const* KindWords(Attachment::FileType::Enum type);

// What --fail-on looks for.
bool IsMissing(ReportEntry const& entry);
bool IsStale(ReportEntry const& entry);
bool IsUnresolved(ReportEntry const& entry);

}  // namespace Korv::Cli
