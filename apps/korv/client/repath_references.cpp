#include "apps/korv/client/repath_references.h"

#include <cstdlib>
#include <unordered_set>

#include "apps/korv/client/reference_saved_path.h"
#include "host/app/app_status.h"
#include "host/app/command_line.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor_functions.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/db/database.h"
#include "host/images/raster_image_def.h"
#include "host/models/pellano_model_def.h"
#include "host/platform/case_fold.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/underlay_definition.h"
#include "host/util/file.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/hostutil/auto_sys_var.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/infolists/image_info.h"
#include "xrefservice/infolists/underlay_info.h"
#include "xrefservice/models/pl_model_dictionary.h"
#include "xrefservice/paths/saved_path.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/records/file_type.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Korv::Cli {

namespace {

using Attachment::FileType;

constexpr wchar_t kCommandGroup[] = L"KORV_CLIENT";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path without separators at its end, but a root keeps its own ("\",
// "C:\").
std::wstring WithoutEndSeparators(std::wstring path) {
  while (path.size() > 1 && IsSeparator(path.back()) && !(path.size() == 3 && path[1] == L':')) path.pop_back();
  return path;
}

bool IsUnderlay(int type) {
  return type == FileType::DwfUnderlay || type == FileType::DgnUnderlay || type == FileType::PdfUnderlay;
}

// The saved path of a point cloud's or a model's definition; the name is
// the one the drawing knows it by, else its file's.
template <typename Definition>
bool DefinitionSavedPath(KrDbObjectId const& id, std::wstring& saved, std::wstring known, std::wstring& name) {
  ZdxUtil::ObjectPointer<Definition> const definition(id, KrDb::kForRead);
  if (!definition.hasObject()) return false;
  saved = definition->sourceFileName();
  name = known.empty() ? Util::Path::GetFileName(saved) : std::move(known);
  return !saved.empty();
}

// The saved path and name of one of the document's references; false for
// a kind whose path cannot be changed, or a reference that does not open.
bool SavedPathOf(Attachment::FileData const& record, std::wstring& saved, std::wstring& name) {
  KrDbObjectId const id = record.KrdbObjectId();
  if (record.FileType() == FileType::Xref) {
    saved = ZdxUtil::BlockTableRecord::PathName(id);
    name = ZdxUtil::BlockTableRecord::Name(id, false);
    return !name.empty();
  }
  if (record.FileType() == FileType::RasterImage) {
    ZdxUtil::ObjectPointer<KrDbRasterImageDef> const definition(id, KrDb::kForRead);
    if (!definition.hasObject()) return false;
    saved = definition->sourceFileName();
    name = ZdxUtil::ImageDictionary::NameAt(id);
    return true;
  }
  if (IsUnderlay(record.FileType())) {
    ZdxUtil::ObjectPointer<KrDbUnderlayDefinition> const definition(id, KrDb::kForRead);
    if (!definition.hasObject()) return false;
    KrString file;
    if (definition->getSourceFileName(file) != Korv::eOk) return false;
    saved = file.str();
    // Its name in the drawing: the key of its class dictionary.
    name = ZdxUtil::UnderlayRef::DisplayName(ZdxUtil::UnderlayRef::KeyOf(record), KrDbObjectId(), id);
    if (name.empty()) name = record.FileName();
    return true;
  }
  switch (record.FileType()) {
    case FileType::PointCloud:
      return DefinitionSavedPath<KrDbPointCloudDef>(id, saved, ZdxUtil::PointCloudDictionary::NameAt(id), name);
    case FileType::PointCloudEx:
      return DefinitionSavedPath<KrDbPointCloudDefEx>(id, saved, ZdxUtil::PointCloudExDictionary::NameAt(id), name);
    case FileType::PLModel:
      return DefinitionSavedPath<KrDbPellanoModelDef>(id, saved, ZdxUtil::PLModelDictionary::NameAt(id), name);
    case FileType::DataLink:
    case FileType::DataExtractionLink:
      // The link's own name; a data extraction's link may have none.
      name = record.DisplayName().empty() ? record.FileName() : record.DisplayName();
      // The saved path is given also when no file is there (the status
      // says so): that is the link a moved folder leaves behind.
      ZdxUtil::DataLink::GetSavedFilePath(id, saved);
      return !saved.empty();
    default:
      return false;
  }
}

// Where a saved path points: a relative one taken from the drawing's
// folder.
std::wstring FullPathOf(KrApDocument const& document, std::wstring const& path) {
  if (Util::Path::IsPathURL(path) || Util::Path::IsPathRooted(path) || !document.isNamed()) return path;
  return Util::CombineRelative(Util::Path::GetDirectoryName(document.fileName()), path);
}

// The path as the host stores it when its reference path setting asks for
// relative paths: relative to the drawing's folder where it can be.
std::wstring RelativeSavedPath(KrApDocument const& document, KrDbObjectId id, std::wstring const& path) {
  std::wstring const full = FullPathOf(document, path);
  KrxUtil::AutoSysVar const relativePaths(L"REFPATHTYPE", static_cast<short>(1));
  return KrxUtil::getNewRelativeSavedPath(id, KrString(path), KrString(full)).str();
}

// Whether a file is where a saved path points.
bool FileIsAt(KrApDocument const& document, std::wstring const& path) {
  return !Util::Path::IsPathURL(path) && Util::File::Exists(FullPathOf(document, path));
}

void Say(std::wstring const& line) { Korv::App::CommandLine::Write(line + L"\n"); }

// One answer of the command; false when it is cancelled or fails.
bool AskText(const wchar_t* prompt, std::wstring& answer, int& result) {
  wchar_t* text = nullptr;
  result = kredGetString(1, prompt, &text);
  if (text != nullptr) answer = text;
  std::free(text);
  return result == kEdNormal;
}

// Applies one change; false when the service does not take it.
bool Apply(KrApDocument& document, Attachment::FileData const& record, RepathChange const& change) {
  KrDbObjectId const id = record.KrdbObjectId();
  if (change.type == FileType::Xref) {
    return KrxUtil::ModifyXrefSavedPath(document, id, change.newPath, kRepathCommand) &&
           ZdxUtil::BlockTableRecord::PathName(id) == change.newPath;
  }
  if (change.type == FileType::RasterImage) {
    ZdxUtil::ImageInfo info;
    {
      ZdxUtil::ObjectPointer<KrDbRasterImageDef> const definition(id, KrDb::kForRead);
      if (!definition.hasObject() || !info.update(definition.object(), change.name, 0, true, true)) return false;
    }
    info.setSavedPath(change.newPath, true);
    return info.processChanges();
  }
  if (!IsUnderlay(change.type)) {
    // Point clouds, models and data links: a loaded one that does not load
    // from its new place fails the command, as an image or underlay does.
    SavedPathStored const stored =
        SetSavedPathAndReload(record, change.newPath, FullPathOf(document, change.newPath));
    return stored.taken && !stored.reloadFailed;
  }
  std::optional<ZdxUtil::UnderlayInfo> info;
  {
    ZdxUtil::ObjectPointer<KrDbUnderlayDefinition> const definition(id, KrDb::kForRead);
    if (!definition.hasObject()) return false;
    info.emplace(definition->isA());
    if (!info->update(definition.object(), change.name, KrDbObjectId(), true)) return false;
  }
  info->setSavedPath(change.newPath, true);
  return info->processChanges();
}

struct PlannedChange {
  Attachment::FileData record;
  RepathChange change;
};

std::vector<PlannedChange> Plan(KrApDocument& document, RepathRequest const& request) {
  std::vector<Attachment::FileData> children = Request::KorvanChildren(document);
  Request::FilenameAndType(document, children);
  std::vector<PlannedChange> planned;
  std::unordered_set<std::uint64_t> seen;
  for (Attachment::FileData& record : children) {
    if (record.KrdbObjectId().isNull() || !seen.insert(record.KrdbObjectId().value()).second) continue;
    std::wstring saved;
    std::wstring name;
    if (!SavedPathOf(record, saved, name)) continue;
    std::optional<std::wstring> replaced = ReplacePathStart(saved, request.from, request.to);
    if (!replaced) continue;
    if (request.relative) replaced = RelativeSavedPath(document, record.KrdbObjectId(), *replaced);
    if (*replaced == saved) continue;
    RepathChange change{record.FileType(), name, saved, *replaced, FileIsAt(document, *replaced)};
    planned.push_back({std::move(record), std::move(change)});
  }
  return planned;
}

int RepathCommandBody() {
  std::wstring from;
  std::wstring to;
  int result = kEdNormal;
  if (!AskText(L"Saved paths that start with: ", from, result)) return result;
  if (!AskText(L"Give them the start: ", to, result)) return result;
  kredInitGet(0, (std::wstring(kRepathRelative) + L" " + kRepathAsGiven).c_str());
  wchar_t* keyword = nullptr;
  result = kredGetKword((std::wstring(L"New paths [") + kRepathRelative + L"/" + kRepathAsGiven + L"] <" +
                         kRepathAsGiven + L">: ")
                            .c_str(),
                        &keyword);
  std::wstring const answer = keyword != nullptr ? keyword : L"";
  std::free(keyword);
  if (result != kEdNormal && result != kEdNone) return result;
  if (WithoutEndSeparators(from).empty() || WithoutEndSeparators(to).empty()) {
    Say(L"Both path starts are needed.");
    return kEdError;
  }
  KrApDocManager* const documents = krDocManagerPtr();
  KrApDocument* const document = documents != nullptr ? documents->curDocument() : nullptr;
  if (document == nullptr) return kEdError;

  std::vector<PlannedChange> const planned = Plan(*document, {from, to, answer == kRepathRelative});
  if (planned.empty()) {
    Say(L"Nothing to repath.");
    return kEdNormal;
  }
  for (PlannedChange const& step : planned) {
    if (!Apply(*document, step.record, step.change)) {
      // The host takes back what the command changed so far.
      Say(L"Cannot repath " + step.change.name + L" to " + step.change.newPath + L".");
      return kEdError;
    }
    Say(step.change.name + L": " + step.change.oldPath + L" -> " + step.change.newPath);
  }
  Say(std::to_wstring(planned.size()) + (planned.size() == 1 ? L" reference" : L" references") + L" repathed.");
  return kEdNormal;
}

}  // namespace

std::optional<std::wstring> ReplacePathStart(std::wstring const& savedPath, std::wstring const& from,
                                             std::wstring const& to) {
  std::wstring const start = WithoutEndSeparators(from);
  if (start.empty() || savedPath.size() < start.size()) return std::nullopt;
  // The host's comparison of file names, with one separator for both.
  auto folded = [](std::wstring text) {
    for (wchar_t& c : text) {
      if (c == L'/') c = L'\\';
    }
    return text;
  };
  std::wstring const head = savedPath.substr(0, start.size());
  if (Util::Order(folded(head), folded(start), Util::kOrdinalOrder, Util::kIgnoreCase) != 0) return std::nullopt;
  std::wstring rest = savedPath.substr(start.size());
  // Whole components only; a start that ends in a separator (a root) has
  // its boundary already.
  if (!rest.empty() && !IsSeparator(rest.front()) && !IsSeparator(start.back())) return std::nullopt;
  std::wstring result = WithoutEndSeparators(to);
  if (!rest.empty() && IsSeparator(result.back()) && IsSeparator(rest.front())) rest.erase(0, 1);
  if (!rest.empty() && !IsSeparator(result.back()) && !IsSeparator(rest.front())) result += L'\\';
  return result + rest;
}

std::vector<RepathChange> PlanRepath(KrApDocument& document, RepathRequest const& request) {
  std::vector<RepathChange> changes;
  for (PlannedChange& step : Plan(document, request)) changes.push_back(std::move(step.change));
  return changes;
}

void AddRepathCommand() {
  if (KrEdCommandStack* const stack = krEdCommandStack()) {
    stack->addCommand(kCommandGroup, kRepathCommand, kRepathCommand, 0, KrEdCommand::Body(&RepathCommandBody));
  }
}

void RemoveRepathCommand() {
  if (KrEdCommandStack* const stack = krEdCommandStack()) stack->removeCmd(kCommandGroup, kRepathCommand);
}

}  // namespace Korv::Cli

namespace Korv::Cli {
namespace {

class Repath final : public RepathClient {
 public:
  std::vector<RepathChange> Plan(KrApDocument& document, RepathRequest const& request) const override {
    return PlanRepath(document, request);
  }
};

}  // namespace
}  // namespace Korv::Cli

extern "C" __attribute__((visibility("default"))) Korv::Cli::RepathClient const* korvRepathInterface() {
  static Korv::Cli::Repath const client;
  return &client;
}
