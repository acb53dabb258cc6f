#pragma once

// A folder that plays the repository for the reference service's
// most-recent request: the add-in's side of it (Request::IMostRecent),
// usable by korv and by the tests. The folder's files are the repository's
// copies, at the same places below the folder as the local files below the
// local root; its manifest (repository.json, docs/repository-folder.md)
// says which are checked out, which are library files and their latest
// versions. A file of the folder is in the repository whether the manifest
// lists it or not.
//
// Checksums of the repository's copies come from the repository client
// library ("Conduvex.Common.SharedLib.dll", its "GetChecksum"), the same
// that gives the local checksums; it must be loaded in the process (as the
// add-in loads it) when the repository is opened. Without it the copies
// carry no checksum (absent), so no copy ever counts as equal to a local
// file by checksum.
//
// Opening reads and checks the manifest: a manifest that cannot be read,
// is not the documented JSON, or names a file outside the folder or one the
// folder does not hold throws std::runtime_error naming the manifest and
// the cause. Not thread-safe (the host's main thread, as every request).

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "xrefservice/records/file_data.h"
#include "xrefservice/request/i_most_recent.h"

namespace Korv::Repository {

inline constexpr char kManifestName[] = "repository.json";

class FolderRepository final : public Request::IMostRecent {
 public:
  // `folder`: the repository folder (native). `localRoot`: the native folder
  // whose tree the repository mirrors; empty takes the manifest's
  // "localRoot" (the folder itself when the manifest has none).
  explicit FolderRepository(std::filesystem::path const& folder, std::filesystem::path const& localRoot = {});
  FolderRepository(FolderRepository const&) = delete;
  FolderRepository& operator=(FolderRepository const&) = delete;
  ~FolderRepository();

  // The double's login switch; starts as the manifest's "authenticated".
  void SetAuthenticated(bool authenticated) noexcept { authenticated_ = authenticated; }

  bool IsAuthenticated() const override { return authenticated_; }
  // Whether the record's file is in the repository, and if so its entry's
  // fields and the checksum of the repository's copy (HaveCoffraData set
  // either way).
  void FillCoffraFileData(KrApDocument const& document, Attachment::FileData& record) const override;
  // The service's own rule (Request::MostRecent_CompareCoffraAndLocal).
  std::int32_t CompareCoffraAndLocalEx(Attachment::FileData& record) const override;

  // The repository's copy of a record's file; empty when the file is not
  // below the local root or the folder holds no copy.
  std::filesystem::path CopyOf(Attachment::FileData const& record) const;

 private:
  struct Entry {
    bool checkedOut = false;
    bool library = false;
    std::int32_t latestVersion = 1;
  };
  struct Checksum {
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    std::int64_t value = 0;
  };

  void ReadManifest(std::filesystem::path const& manifest);
  // CopyOf's answer, as a native path, with the path below the folder
  // (generic form) in `relative`; empty when there is none.
  std::string FindCopy(Attachment::FileData const& record, std::string& relative) const;
  // The copy's checksum through the client library; absent without it.
  boost::optional<std::int64_t> ChecksumOf(std::filesystem::path const& copy) const;
  // False when a folder of the repository certainly has no entry `name`
  // (a native name): the folder is missing, or its listing, current, lacks
  // it. Asking the disk for each copy a project's file could have costs a
  // look-up that finds nothing for most of them; the listing is read once
  // and kept while the folder's status stays as it was when read.
  bool FolderMayHold(std::string const& folder, std::string const& name) const;

  std::filesystem::path folder_;
  std::filesystem::path localRoot_;
  // Both as texts ending in one '/', for paths already in normal form;
  // empty when a folder's text does not allow that (the paths are then
  // taken apart as paths).
  std::string folderPrefix_;
  std::string localRootPrefix_;
  bool authenticated_ = true;
  // Keyed by the path below the folder, generic form.
  std::map<std::string, Entry> entries_;
  // A copy's checksum is taken again only when it was written since.
  mutable std::map<std::filesystem::path, Checksum> checksums_;
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    std::timespec modified{};
    std::timespec changed{};
    std::unordered_set<std::string> names;
  };
  // Keyed by the native folder.
  mutable std::unordered_map<std::string, Listing> listings_;
};

}  // namespace Korv::Repository
