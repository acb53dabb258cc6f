#pragma once

// korv watch's side in the client: the files the open drawings depend on,
// as the module's requests give them (the drawing itself, then the
// nested-children request for everything below it, named, typed and given
// its local status as the add-in asks), each file once, with what its
// folder entry was when last looked at (there or not, its time, its inode).
//
// When korv says something happened in a folder, the watch looks at the
// files of that folder again (and at every file missing, wherever it is
// expected), and a change is a change only when the file confirms it: a file that appeared, one that went (renamed when the
// folder's rename names it, else deleted), one whose last write time or
// inode is not what it was (written in place, or replaced by a rename over
// it). The module is then asked again, and each change is written with the
// record the module gives now (a loaded drawing whose file is newer on disk
// has the status NeedsReload, as the host's check of reference files marks
// it):
//
//   watch.FileModified [RECORD]
//   watch.FileCreated [RECORD]
//   watch.FileDeleted [RECORD]
//   watch.FileRenamed [RECORD] NEW-PATH
//   watch.FolderGone FOLDER
//
// With reload, the files modified or created are then reloaded: attached
// drawings through the host's reload subcommand, sent to the drawing as
// the add-in sends commands (the host runs it when idle, Refresh after),
// the other kinds through the module's reload request; what the module
// raises for it comes out as its event lines (the module's events are
// hooked for the watch's whole life). Files that appear below a reloaded
// drawing are watched from then on. Not copyable.

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

#include "apps/korv/client/event_log.h"
#include "apps/korv/module_client.h"
#include "apps/korv/path_display.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;

namespace Korv::Cli {

class ModuleDependencyWatch final : public DependencyWatch {
 public:
  ModuleDependencyWatch(std::vector<KrApDocument*> documents, std::ostream& out, PathDisplay const& paths, bool json,
                        bool reload);
  ModuleDependencyWatch(ModuleDependencyWatch const&) = delete;
  ModuleDependencyWatch& operator=(ModuleDependencyWatch const&) = delete;
  ~ModuleDependencyWatch() override;

  std::vector<std::string> Folders() const override;
  std::size_t FilesWatched() const noexcept override { return files_.size(); }
  void Look(Changes const& changes) override;
  void Refresh() override { Adopt(Ask()); }

 private:
  // A folder entry as last seen.
  struct Entry {
    bool exists = false;
    timespec time{};
    ino_t inode = 0;
  };
  struct File {
    Attachment::FileData record;
    KrApDocument* document = nullptr;  // the first drawing that depends on it
    std::wstring path;                 // the host path watched
    std::wstring key;                  // the file, as the host compares names
    std::string native;
    std::string folder;
    Entry entry;
  };

  // Every file the documents depend on, as the module answers now; entries
  // are not looked at.
  std::vector<File> Ask();
  // Takes the module's answer as the files watched, keeping what was seen
  // of the files watched already and looking at the new ones.
  void Adopt(std::vector<File> files);
  void Reload(std::vector<File const*> const& files);
  // A line of the file's record, with the path watched when the module
  // names none (an image or model not found).
  void Write(char const* event, File const& file, std::wstring const* renamedTo = nullptr);

  std::vector<KrApDocument*> documents_;
  ModuleEventLog log_;
  bool reload_;
  std::vector<File> files_;
};

}  // namespace Korv::Cli
