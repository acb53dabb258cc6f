#include "apps/korv/client/dependency_report_builder.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/korv/client/folder_repository.h"
#include "apps/korv/client/overlay.h"
#include "host/app/document.h"
#include "host/db/database.h"
#include "host/platform/case_fold.h"
#include "host/underlays/underlay_definition.h"
#include "host/xref/reference_set.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/attachment_name.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/local_status.h"
#include "xrefservice/request/most_recent.h"

namespace Korv::Cli {

namespace {

using Attachment::FileData;
using Attachment::FileType;

// A drawing is one file whatever block names attach it: known by its path
// when the module gives one, else by its block.
std::wstring FileKey(FileData const& record) {
  if (record.FullFileName().empty()) return L"#" + std::to_wstring(record.KrdbObjectId().value());
  return Util::ToUpperInvariant(record.FullFileName());
}

std::string TimeText(KrDbDate const& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                date.hour(), date.minute(), date.second());
  return text;
}

// Appends the record's data to the list, its texts moved: a record's own
// move copies it (its source stays whole), which a listing of thousands of
// files pays for.
void Append(std::vector<FileData>& records, FileData& record) {
  records.emplace_back().GetFileDataInfo() = std::move(record.GetFileDataInfo());
}

bool IsUnderlay(FileType::Enum type) {
  return type == FileType::PdfUnderlay || type == FileType::DwfUnderlay || type == FileType::DgnUnderlay;
}

// Where the underlay's definition found its file, when that is `path`.
std::string UnderlayNative(KrDbObjectId definitionId, std::wstring const& path) {
  KrDbUnderlayDefinition* definition = nullptr;
  if (definitionId.isNull() || krdbOpenObject(definition, definitionId, KrDb::kForRead) != Korv::eOk) return {};
  KrString active;
  std::string native;
  if (definition->getActiveFileName(active) == Korv::eOk && path == active.kwszPtr()) {
    native = definition->activeNativeFileName();
  }
  definition->close();
  return native;
}

// `sources`: the host drawing's attached drawings, which know where each
// one's file was found.
ReportEntry EntryOf(FileData const& record, int depth, Korv::Xref::ReferenceSet const* sources) {
  ReportEntry entry;
  entry.depth = depth;
  entry.type = record.FileType();
  entry.path = record.FullFileName();
  entry.displayName = record.FullFileName().empty() ? record.DisplayName() : record.FileName();
  // The module names no file (a definition whose file it cannot place):
  // the name the drawing shows it under, as the attachment-name request
  // gives it; said so when there is none either, rather than a blank.
  if (entry.displayName.empty()) {
    FileData named = record;
    Request::FillDisplayName(named);
    entry.displayName = named.DisplayName();
  }
  if (entry.displayName.empty()) entry.displayName = L"(no name given)";
  entry.hasStatus = record.IsFileDataStatusSet();
  if (entry.hasStatus) entry.status = record.FileDataStatus();
  entry.inMemory = record.InMemory();
  entry.modified = record.Modified();
  entry.local = record.Local();
  Attachment::FileDataInfo const& info = record.GetFileDataInfo();
  if (info.localTime) entry.localTime = TimeText(*info.localTime);
  entry.checksum = record.LocalCheckSum();
  if (info.mostRecent) entry.mostRecent = *info.mostRecent;
  if (entry.type == FileType::Xref) {
    entry.overlay = IsOverlay(record.KrdbObjectId());
    if (sources != nullptr && !entry.path.empty()) {
      auto const* const state = sources->StateOf(record.KrdbObjectId());
      if (state != nullptr && state->path() == entry.path) entry.native = state->native();
    }
  } else if (IsUnderlay(entry.type) && !entry.path.empty()) {
    entry.native = UnderlayNative(record.KrdbObjectId(), entry.path);
  }
  return entry;
}

}  // namespace

DependencyReport BuildDependencyReport(KrApDocument& document, std::string const& repository) {
  // Opened first: a folder that cannot play the repository is said before
  // any request is made.
  std::unique_ptr<Korv::Repository::FolderRepository> const folder =
      repository.empty() ? nullptr : std::make_unique<Korv::Repository::FolderRepository>(repository);
  exkr_service::AutoEnableRequestCache const cache(document);
  KrDbDatabase const& host = *document.database();

  // Records in the order they are listed, and beside them their depth and
  // place; the request over all of them wants them in one list.
  struct Listed {
    int depth;
    bool last;
    ReportEntry::Repeat repeat;
  };
  std::vector<FileData> records;
  std::vector<Listed> listed;
  FileData root = FileData::kActiveDwg;
  Request::FilenameAndType(document, root);
  records.push_back(root);
  listed.push_back({0, true, ReportEntry::Repeat::kNone});

  // Depth first with an explicit stack (nesting may be deep): each frame
  // holds a drawing's children and the next one to list.
  struct Frame {
    std::vector<FileData> children;
    std::size_t next = 0;
    std::wstring key;
  };
  // Each drawing's children named and typed as they come, since a drawing
  // is known by its file.
  auto childrenOf = [&document, &host](FileData* parent) {
    std::vector<FileData> children = parent == nullptr ? Request::KorvanChildren(document)
                                                       : Request::KorvanChildren(*parent, host);
    Request::FilenameAndType(document, children);
    return children;
  };
  std::vector<Frame> stack;
  stack.push_back({childrenOf(nullptr), 0, FileKey(root)});
  std::unordered_set<std::wstring> onChain{stack.back().key};
  std::unordered_set<std::wstring> expanded{stack.back().key};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.children.size()) {
      onChain.erase(frame.key);
      stack.pop_back();
      continue;
    }
    // Used only before the stack grows, which may move the frame; its data
    // then moves to the list.
    FileData& record = frame.children[frame.next++];
    bool const last = frame.next >= frame.children.size();
    int const depth = static_cast<int>(stack.size());
    if (record.FileType() != FileType::Xref) {
      Append(records, record);
      listed.push_back({depth, last, ReportEntry::Repeat::kNone});
      continue;
    }
    std::wstring key = FileKey(record);
    ReportEntry::Repeat repeat = ReportEntry::Repeat::kNone;
    if (onChain.count(key) != 0) {
      repeat = ReportEntry::Repeat::kCycle;
    } else if (!expanded.insert(key).second) {
      repeat = ReportEntry::Repeat::kShared;
    }
    // Listed as the children's request leaves it.
    Append(records, record);
    listed.push_back({depth, last, repeat});
    if (repeat == ReportEntry::Repeat::kNone) {
      std::vector<FileData> children = childrenOf(&records.back());
      onChain.insert(key);
      stack.push_back({std::move(children), 0, std::move(key)});
    }
  }

  // The local status of every file in one request, as the add-in asks it;
  // with a repository, the most-recent request (which asks it on the way).
  if (folder != nullptr) {
    Request::MostRecent(folder.get(), document, records, true);
  } else {
    Request::LocalStatus(document, records);
  }

  DependencyReport report;
  report.entries.reserve(listed.size());
  Korv::Xref::ReferenceSet const* const sources = Korv::Xref::SetOf(&host);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    ReportEntry entry = EntryOf(records[i], listed[i].depth, sources);
    entry.last = listed[i].last;
    entry.repeat = listed[i].repeat;
    report.entries.push_back(std::move(entry));
  }
  return report;
}

}  // namespace Korv::Cli
