#include "apps/korv/client/dependency_watch.h"

#include "apps/korv/client/saved_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/platform/case_fold.h"
#include "host/platform/path_mapping.h"
#include "host/util/strings.h"
#include "xrefservice/request/attachment_name.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/hostutil/command_sending.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/korvan_nested_children.h"
#include "xrefservice/request/korvan_reload.h"
#include "xrefservice/request/local_status.h"

namespace Korv::Cli {

namespace {

using Attachment::FileData;

// One file whatever kind or block names it: by its path as the host
// compares names.
std::wstring KeyOf(std::wstring const& hostPath) {
  return Util::ToUpperInvariant(hostPath);
}

std::string Upper(std::string const& text) {
  return Util::MakeNarrowString(KeyOf(Util::MakeWideString(text)));
}

std::wstring HostPathOrAsIs(std::string const& native) {
  std::optional<std::wstring> host = Korv::Platform::ToHostPath(native);
  return host ? *host : Util::MakeWideString(native);
}

bool SameTime(timespec const& a, timespec const& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The requests ask about the current document; the one current before is
// current again afterwards. Making a drawing current raises the module's
// document events, which are korv's own doing, not news: not written.
class CurrentDocument {
 public:
  explicit CurrentDocument(ModuleEventLog& log)
      : log_(log), manager_(krDocManagerPtr()), saved_(manager_ != nullptr ? manager_->curDocument() : nullptr) {}
  CurrentDocument(CurrentDocument const&) = delete;
  CurrentDocument& operator=(CurrentDocument const&) = delete;
  ~CurrentDocument() {
    if (saved_ != nullptr) Make(saved_);
  }
  void Make(KrApDocument* document) {
    if (manager_ == nullptr || manager_->curDocument() == document) return;
    log_.SetMuted(true);
    manager_->setCurDocument(document);
    log_.SetMuted(false);
  }

 private:
  ModuleEventLog& log_;
  KrApDocManager* manager_;
  KrApDocument* saved_;
};

}  // namespace

ModuleDependencyWatch::ModuleDependencyWatch(std::vector<KrApDocument*> documents, std::ostream& out,
                                             PathDisplay const& paths, bool json, bool reload)
    : documents_(std::move(documents)), log_(out, paths, json), reload_(reload) {
  Adopt(Ask());
  log_.Attach();
}

ModuleDependencyWatch::~ModuleDependencyWatch() { log_.Detach(); }

std::vector<ModuleDependencyWatch::File> ModuleDependencyWatch::Ask() {
  std::vector<File> files;
  std::unordered_set<std::wstring> seen;
  CurrentDocument current(log_);
  for (KrApDocument* const document : documents_) {
    current.Make(document);
    std::vector<FileData> records;
    {
      exkr_service::AutoEnableRequestCache const cache(*document);
      FileData root = FileData::kActiveDwg;
      Request::FilenameAndType(*document, root);
      records = Request::KorvanNestedChildren(*document);
      Request::FilenameAndType(*document, records);
      records.insert(records.begin(), std::move(root));
      // Each shown by the name the drawing gives it, as the module's events
      // show references.
      Request::AttachmentName(*document, records);
      Request::LocalStatus(*document, records);
    }
    for (FileData& record : records) {
      // An image or model not found is watched where its drawing expects
      // it; the record stays as the module gave it.
      std::wstring const path = MissingFilePath(record);
      if (path.empty()) continue;
      std::wstring key = KeyOf(path);
      if (!seen.insert(key).second) continue;
      // A URL or a drive that is not mapped names nothing to watch here.
      std::optional<std::string> native = Korv::Platform::ToNativePath(path);
      if (!native || native->empty() || native->back() == '/') continue;
      File file;
      file.folder = std::filesystem::path(*native).parent_path().string();
      file.native = std::move(*native);
      file.record = std::move(record);
      file.document = document;
      file.path = path;
      file.key = std::move(key);
      files.push_back(std::move(file));
    }
  }
  return files;
}

void ModuleDependencyWatch::Adopt(std::vector<File> files) {
  std::unordered_map<std::wstring, Entry> known;
  for (File const& file : files_) known.emplace(file.key, file.entry);
  for (File& file : files) {
    if (auto const found = known.find(file.key); found != known.end()) {
      file.entry = found->second;
      continue;
    }
    struct stat status {};
    file.entry.exists = ::stat(file.native.c_str(), &status) == 0;
    if (file.entry.exists) {
      file.entry.time = status.st_mtim;
      file.entry.inode = status.st_ino;
    }
  }
  files_ = std::move(files);
}

std::vector<std::string> ModuleDependencyWatch::Folders() const {
  std::set<std::string> folders;
  for (File const& file : files_) folders.insert(file.folder);
  return {folders.begin(), folders.end()};
}

void ModuleDependencyWatch::Look(Changes const& changes) {
  std::set<std::string> gone;
  for (std::string const& folder : changes.foldersGone) {
    if (gone.insert(folder).second) log_.WriteFolderLine("watch", "FolderGone", HostPathOrAsIs(folder));
  }
  std::set<std::string> touched(changes.folders.begin(), changes.folders.end());
  touched.insert(gone.begin(), gone.end());

  enum class Kind { kModified, kCreated, kDeleted, kRenamed };
  struct Change {
    std::wstring key;
    Kind kind;
    std::string renamedTo;
  };
  std::vector<Change> found;
  for (File& file : files_) {
    if (!file.entry.exists) {
      // A file missing is looked for at every look, as the host would find
      // it: under whatever case its name and folders were made with.
      if (std::optional<std::string> native = Korv::Platform::ToNativePath(file.path)) {
        file.folder = std::filesystem::path(*native).parent_path().string();
        file.native = std::move(*native);
      }
    } else if (touched.count(file.folder) == 0) {
      continue;
    }
    Entry now;
    struct stat status {};
    now.exists = ::stat(file.native.c_str(), &status) == 0;
    if (now.exists) {
      now.time = status.st_mtim;
      now.inode = status.st_ino;
    }
    Entry const before = file.entry;
    file.entry = now;
    if (before.exists && !now.exists) {
      // Renamed when the folder's rename names this file: as the host
      // names files, without regard to case.
      std::string renamedTo;
      for (auto const& [from, to] : changes.renames) {
        if (from == file.native || Upper(from) == Upper(file.native)) renamedTo = to;
      }
      found.push_back({file.key, renamedTo.empty() ? Kind::kDeleted : Kind::kRenamed, renamedTo});
    } else if (!before.exists && now.exists) {
      found.push_back({file.key, Kind::kCreated, {}});
    } else if (now.exists && (!SameTime(before.time, now.time) || before.inode != now.inode)) {
      found.push_back({file.key, Kind::kModified, {}});
    }
  }
  if (found.empty()) return;

  // The module's records now: statuses as the change left them.
  std::vector<File> fresh = Ask();
  std::unordered_map<std::wstring, File const*> byKey;
  for (File const& file : fresh) byKey.emplace(file.key, &file);
  std::unordered_map<std::wstring, File const*> before;
  for (File const& file : files_) before.emplace(file.key, &file);
  std::vector<File const*> toReload;
  for (Change const& change : found) {
    auto const now = byKey.find(change.key);
    File const& file = now != byKey.end() ? *now->second : *before.at(change.key);
    switch (change.kind) {
      case Kind::kModified:
        Write("FileModified", file);
        toReload.push_back(&file);
        break;
      case Kind::kCreated:
        Write("FileCreated", file);
        toReload.push_back(&file);
        break;
      case Kind::kDeleted:
        Write("FileDeleted", file);
        break;
      case Kind::kRenamed: {
        std::wstring const to = HostPathOrAsIs(change.renamedTo);
        Write("FileRenamed", file, &to);
        break;
      }
    }
  }
  // Entries as just seen, for the files watched from now on.
  for (File& file : fresh) {
    if (auto const known = before.find(file.key); known != before.end()) file.entry = known->second->entry;
  }
  if (reload_ && !toReload.empty()) {
    Reload(toReload);
    // A reloaded drawing may depend on files it did not before.
    Adopt(std::move(fresh));
    Adopt(Ask());
    return;
  }
  Adopt(std::move(fresh));
}

void ModuleDependencyWatch::Write(char const* event, File const& file, std::wstring const* renamedTo) {
  if (!file.record.FullFileName().empty()) return log_.WriteRecordLine("watch", event, file.record, renamedTo);
  FileData shown = file.record;
  shown.SetFullFileName(file.path);
  log_.WriteRecordLine("watch", event, shown, renamedTo);
}

void ModuleDependencyWatch::Reload(std::vector<File const*> const& files) {
  // One round per drawing, in the order the drawings were given.
  CurrentDocument current(log_);
  for (KrApDocument* const document : documents_) {
    std::unordered_set<std::wstring> drawings;
    std::vector<FileData> others;
    for (File const* const file : files) {
      if (file->document != document) continue;
      if (file->record.FileType() == Attachment::FileType::Xref) {
        drawings.insert(file->key);
      } else {
        others.push_back(file->record);
      }
    }
    if (drawings.empty() && others.empty()) continue;
    current.Make(document);
    if (!drawings.empty()) {
      // Attached drawings through the host's reload subcommand, as the
      // add-in sends it, so that the module hears the reload as it hears
      // the user's. The subcommand reloads a drawing's own references, each
      // with everything below it: a changed drawing further down is
      // reloaded through the reference of the drawing that holds it.
      std::vector<std::wstring> names;
      {
        exkr_service::AutoEnableRequestCache const cache(*document);
        std::vector<FileData> top = Request::KorvanChildren(*document);
        Request::FilenameAndType(*document, top);
        Request::AttachmentName(*document, top);
        for (FileData& reference : top) {
          if (reference.FileType() != Attachment::FileType::Xref || reference.DisplayName().empty()) continue;
          bool changed = drawings.count(KeyOf(reference.FullFileName())) != 0;
          if (!changed) {
            std::vector<FileData> below = Request::KorvanNestedChildren(reference, *document);
            Request::FilenameAndType(*document, below);
            for (FileData const& nested : below) {
              if (drawings.count(KeyOf(nested.FullFileName())) != 0) changed = true;
            }
          }
          if (changed) names.push_back(reference.DisplayName());
        }
      }
      // One subcommand for all of them, as a user names several (a block
      // name holds no comma: the host refuses such names).
      std::wstring list;
      for (std::wstring const& name : names) list += (list.empty() ? L"" : L",") + name;
      if (!list.empty()) KrxUtil::sendLispCommand(*document, L"-XREF", L"Reload", list, KrxUtil::endarg);
    }
    // The other kinds through the module's reload request.
    if (!others.empty()) Request::KorvanReload(nullptr, *document, others, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace Korv::Cli
