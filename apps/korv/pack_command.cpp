/*
 * Packs drawings and what they depend on into a zip archive or a folder that opens without the
 * originals. Run checks the target, starts the host and then drives one Packer through its steps:
 * gather the files, copy them to a staging folder, rewrite the drawings' references, check the
 * result and list it in a manifest. The steps share one list of files and one map from host path
 * to list index, and each step fills in what the next reads, so their order is fixed. The staged
 * folder is archived or moved to the target only after the check has passed.
 */
#include "apps/korv/pack_command.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/korv/bundle_archive.h"
#include "apps/korv/dependency_report.h"
#include "apps/korv/failure.h"
#include "apps/korv/module_client.h"
#include "apps/korv/pack_manifest.h"
#include "apps/korv/path_display.h"
#include "apps/korv/repository_library.h"
#include "apps/korv/staging_folder.h"
#include "apps/korv/terminal.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/db/open_object_ledger.h"
#include "host/models/pellano_model_def.h"
#include "host/platform/case_fold.h"
#include "host/platform/path_mapping.h"
#include "host/util/strings.h"

namespace Korv::Cli {

namespace {

namespace fs = std::filesystem;
using Attachment::FileType;

// A file of the bundle, as the module resolved it.
struct Gathered {
  std::wstring hostPath;
  fs::path original;
  FileType::Enum type = FileType::Other;
  // A drawing given, or an attached drawing: opened and rewritten packed.
  bool drawing = false;
  // Empty until Copy fills it and packedHostPath; both point into the staging folder, so they hold
  // only as long as that folder keeps its place.
  fs::path packed;
  std::wstring packedHostPath;
  // Saved paths made relative by Rewrite; stays 0 for a file that is not a drawing.
  std::size_t rewritten = 0;
  // The packed copy's, as the module gives it; 0 for none.
  std::int64_t checksum = 0;
};

struct Missing {
  FileType::Enum type = FileType::Other;
  std::wstring name;
  // May be empty, when the report has only a name for the file; messages then show the name.
  std::wstring hostPath;
  std::size_t referencedBy = 0;  // index into the gathered files
};

// Host paths compare as the host compares file names: without regard to case.
std::wstring Key(std::wstring const& path) { return Util::ToUpperInvariant(path); }

// Only the last extension counts, in either case: Plans.ZIP is an archive, plans.zip.old a folder.
// The unsigned char parameter matters because std::tolower is undefined for negative values.
bool IsZipName(fs::path const& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".zip";
}

// Compares whole path components, so /a/bc is not within /a/b, while a path is within itself. Both
// arguments must be absolute and normalised, and the folder must have no trailing slash, which
// would add an empty component that nothing matches.
bool IsWithin(fs::path const& path, fs::path const& folder) {
  auto const [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Gives nothing for an empty path, one with no native form, and anything but an existing regular
// file. The result is absolute and normalised, as IsWithin and lexically_relative need, since they
// compare names without looking at the disk.
std::optional<fs::path> NativeFile(std::wstring const& hostPath) {
  if (hostPath.empty()) return std::nullopt;
  std::optional<std::string> const native = Korv::Platform::ToNativePath(hostPath);
  if (!native) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*native, error)) return std::nullopt;
  return fs::absolute(*native).lexically_normal();
}

// Holds the state of one run. Files are referred to by index rather than by pointer, because
// files_ may move its elements while Gather adds to it; after Gather nothing is added, removed or
// reordered, so the indices in given_, byKey_ and referencedBy stay valid.
class Packer {
 public:
  Packer(HostRuntime& host, PathDisplay const& paths) : host_(host), paths_(paths) {}

  // Every file the drawings depend on, from korv deps's report of each.
  void Gather(std::vector<std::string> const& drawings) {
    Korv::Models::DemandLoadModelClasses();
    std::vector<std::string> failures;
    // A drawing that fails does not stop the loop: all the failures are printed together, and only
    // then is the run given up, before anything has been copied.
    for (std::string const& drawing : drawings) {
      try {
        KrApDocument& document = host_.Open(drawing);
        Add(host_.client().BuildDependencyReport(document, ""), HostPathOf(drawing));
      } catch (Failure const& failure) {
        failures.push_back(failure.what());
      }
    }
    for (std::string const& failure : failures) std::cerr << "korv: " << Printable(failure) << '\n';
    if (!failures.empty()) throw Failure("nothing packed", kExitFailure);
  }

  std::vector<Missing> const& missing() const noexcept { return missing_; }
  std::vector<Gathered> const& files() const noexcept { return files_; }

  // The folder every file lies in; the bundle keeps the structure below it.
  fs::path CommonRoot() const {
    // Needs at least one gathered file. Starts at the first file's folder and climbs until each
    // file fits: with /p/a/x.dwg and /p/b/y.dwg it goes from /p/a to /p. The climb ends at / at
    // the latest, because the originals are absolute paths.
    fs::path root = files_.front().original.parent_path();
    for (Gathered const& file : files_) {
      while (!IsWithin(file.original, root)) root = root.parent_path();
    }
    return root;
  }

  // A bundle that takes the place of what is being packed would lose it.
  void RefuseTargetHolding(fs::path const& target) const {
    for (Gathered const& file : files_) {
      // A file counts as within itself, so a target that is one of the files being packed is
      // refused too, even with --force.
      if (IsWithin(file.original, target)) {
        throw Failure(target.string() + ": holds " + file.original.string() + ", a file being packed", kExitUsage);
      }
    }
  }

  // Copies every file below `top`, at its place below `root`.
  void Copy(fs::path const& root, fs::path const& top) {
    for (Gathered& file : files_) {
      fs::path const relative = file.original.lexically_relative(root);
      // Only the top of the bundle clashes: a file of that name in a subfolder has a longer
      // relative path and is copied like the others.
      if (relative == kPackManifestName) {
        throw Failure(file.original.string() + ": has the manifest's name, " + kPackManifestName +
                      ", at the top of the bundle");
      }
      file.packed = top / relative;
      // One error code runs through the whole chain: each step is tried only if those before it
      // succeeded, so the message gives the first cause. A folder that exists already is no error
      // for create_directories.
      std::error_code error;
      fs::create_directories(file.packed.parent_path(), error);
      if (!error) fs::copy_file(file.original, file.packed, error);
      // The packed copy keeps the original's time (data links compare it),
      // and may be written even when the original may not.
      if (!error) fs::last_write_time(file.packed, fs::last_write_time(file.original), error);
      if (!error) {
        fs::permissions(file.packed, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
      }
      if (error) throw Failure(file.original.string() + ": cannot be packed: " + error.message());
      file.packedHostPath = HostPathOf(file.packed.string());
      // The subtraction gives the file's index. The original's key stays in the map, so both host
      // paths now lead to the same record: Rewrite finds a file by either one, and Check tells
      // them apart by comparing with packedHostPath.
      byKey_[Key(file.packedHostPath)] = &file - files_.data();
    }
  }

  // Each packed drawing's references made relative, through the client.
  void Rewrite(fs::path const& top) {
    // Answers where a resolved path lies in the bundle, or nothing for a file that was not packed.
    PackedPlace const placeOf = [this](std::wstring const& resolved) -> std::optional<std::wstring> {
      auto const found = byKey_.find(Key(resolved));
      if (found == byKey_.end()) return std::nullopt;
      return files_[found->second].packedHostPath;
    };
    for (Gathered& file : files_) {
      if (!file.drawing) continue;
      // Messages use the path inside the bundle, since the staging folder means nothing to the
      // user.
      std::string const shown = file.packed.lexically_relative(top).generic_string();
      KrApDocument* document = nullptr;
      try {
        document = &host_.Open(file.packed.string());
      } catch (Failure const& failure) {
        // An attached drawing the host could not read is packed as it is.
        // The cause without the packing folder's name, which is gone by now.
        std::string cause = failure.what();
        std::string const lead = file.packed.string() + ": ";
        // Tests the start of the text only: a cause that names the path further on is left whole.
        if (cause.rfind(lead, 0) == 0) cause.erase(0, lead.size());
        std::cerr << "korv: " << Printable(shown) << ": packed as it is, its references not rewritten: "
                  << Printable(cause) << '\n';
        continue;
      }
      std::vector<RewrittenReference> rewritten;
      try {
        rewritten = host_.client().RewritePackedReferences(*document, placeOf);
      } catch (std::runtime_error const& error) {
        // The way out through an exception closes the document as well, as the normal way does
        // below.
        host_.session().documents().closeDocument(document);
        throw Failure(shown + ": cannot be saved packed: " + error.what());
      }
      // The client's fault or the module's, and the drawing would be saved
      // with an object still open: said, not packed.
      if (Korv::Db::OpenObjectLedger::OpenCount() != 0) {
        std::string const open = Util::MakeNarrowString(Korv::Db::OpenObjectLedger::Describe());
        host_.session().documents().closeDocument(document);
        throw Failure(shown + ": objects left open while its references were rewritten: " + open);
      }
      host_.session().documents().closeDocument(document);
      // A reference that could not be rewritten is only a warning here. Whether it matters is
      // decided by Check, which fails if it still leads to a file outside the bundle.
      for (RewrittenReference const& reference : rewritten) {
        if (reference.done) {
          ++file.rewritten;
          continue;
        }
        std::cerr << "korv: " << Printable(shown) << ": " << KindWords(reference.type) << " "
                  << Printable(Util::MakeNarrowString(reference.name)) << ": its saved path could not be "
                  << "rewritten (to " << Printable(Util::MakeNarrowString(reference.savedPath)) << ")\n";
      }
    }
  }

  // The packed drawings asked again: every file they depend on is in the
  // bundle, with the checksum the module gives the packed copy.
  void Check(fs::path const& top, std::vector<std::size_t> const& given) {
    std::vector<std::string> outside;
    // Only the drawings given are opened: each report also covers the drawings attached below
    // them.
    for (std::size_t const index : given) {
      Gathered const& drawing = files_[index];
      KrApDocument& document = host_.Open(drawing.packed.string());
      DependencyReport const report = host_.client().BuildDependencyReport(document, "");
      host_.session().documents().closeDocument(&document);
      // The drawings on the way down, to name the one that holds a reference.
      std::vector<std::wstring> holders;
      for (ReportEntry const& entry : report.entries) {
        // Cuts the list back to the entry's ancestors. For A at depth 0, B at 1, C at 2 and D at
        // 1, the list is A, B, C when D comes; it is cut to A, which is D's holder. Each entry is
        // pushed, repeats included, so that position and depth agree. The first entry has no
        // ancestor and stands as its own holder.
        holders.resize(static_cast<std::size_t>(entry.depth));
        std::wstring const holder = holders.empty() ? entry.path : holders.back();
        holders.push_back(entry.path);
        if (entry.repeat != ReportEntry::Repeat::kNone || entry.path.empty()) continue;
        // The packed copies only: an original reached still is what the
        // bundle must not need.
        std::wstring const key = Key(entry.path);
        auto const found = byKey_.find(key);
        // The map knows originals as well, so finding the key is not enough; it must be the packed
        // copy's. An original falls through to the tests below.
        if (found != byKey_.end() && Key(files_[found->second].packedHostPath) == key) {
          // A zero must not wipe out a checksum that another drawing's report has already given
          // for the same file.
          if (entry.checksum != 0) files_[found->second].checksum = entry.checksum;
          continue;
        }
        // Missing files do not fail the check, since a bundle may be made without them unless
        // --fail-on missing is given.
        if (IsMissing(entry)) continue;
        std::optional<fs::path> const native = NativeFile(entry.path);
        // A file in the staging folder reached by a path the map does not hold is still in the
        // bundle, so it passes, though no checksum is noted for it.
        if (native && IsWithin(*native, top)) continue;
        std::optional<fs::path> const holderFile = NativeFile(holder);
        std::string const holderShown = holderFile ? holderFile->lexically_relative(top).generic_string()
                                                   : drawing.packed.lexically_relative(top).generic_string();
        outside.push_back(holderShown + " still refers to " + paths_.Show(entry.path) + " (" +
                          KindWords(entry.type) + ")");
      }
    }
    // Thrown after the last drawing, so that one run names every reference that leads outside.
    if (!outside.empty()) {
      std::string message = "the packed drawings do not open on their own:";
      for (std::string const& line : outside) message += "\n  " + line;
      throw Failure(message);
    }
  }

  // Must follow Check, which fills in the checksums, and run while the staged files are still in
  // place, because their sizes are read from disk.
  PackManifest Manifest(fs::path const& root, fs::path const& top, std::vector<std::size_t> const& given) const {
    PackManifest manifest;
    manifest.root = root.string();
    for (std::size_t const index : given) {
      manifest.drawings.push_back(files_[index].packed.lexically_relative(top).generic_string());
    }
    for (Gathered const& file : files_) {
      PackedFile packed;
      packed.path = file.packed.lexically_relative(top).generic_string();
      packed.type = file.type;
      packed.original = file.original.string();
      packed.checksum = file.checksum;
      std::error_code error;
      // The packed copy is measured, not the original: rewriting saves the drawing again and may
      // change its size.
      std::uintmax_t const size = fs::file_size(file.packed, error);
      packed.size = error ? 0 : size;
      packed.rewritten = file.rewritten;
      manifest.files.push_back(std::move(packed));
    }
    // Orders the manifest by path, whatever order the drawings were given in. Only the manifest's
    // list is sorted; files_ must keep its order for the indices.
    std::sort(manifest.files.begin(), manifest.files.end(),
              [](PackedFile const& a, PackedFile const& b) { return a.path < b.path; });
    // Kept in the order of missing_: Run pairs entry i here with missing()[i] when it prints them.
    for (Missing const& file : missing_) {
      MissingFile entry;
      entry.type = file.type;
      entry.name = Util::MakeNarrowString(file.name);
      if (!file.hostPath.empty()) {
        std::optional<std::string> const native = Korv::Platform::ToNativePath(file.hostPath);
        // A host path with no native form is listed as it stands.
        entry.original = native ? *native : Util::MakeNarrowString(file.hostPath);
      }
      entry.referencedBy = files_[file.referencedBy].packed.lexically_relative(top).generic_string();
      manifest.missing.push_back(std::move(entry));
    }
    return manifest;
  }

  std::vector<std::size_t> const& given() const noexcept { return given_; }

 private:
  // One drawing's report: the drawing first, then depth first; each entry's
  // parent is the last drawing listed one level up.
  void Add(DependencyReport const& report, std::wstring const& givenPath) {
    std::vector<std::size_t> parents;
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
      ReportEntry const& entry = report.entries[i];
      if (i == 0) {
        std::optional<fs::path> const native = NativeFile(givenPath);
        if (!native) throw Failure(Util::MakeNarrowString(givenPath) + ": not a file on the local disk");
        std::size_t const index = Place(givenPath, FileType::ActiveDwg, *native, true);
        // A drawing named twice on the command line gets the same index from Place and is listed
        // once.
        if (std::find(given_.begin(), given_.end(), index) == given_.end()) given_.push_back(index);
        parents.assign(1, index);
        continue;
      }
      // A repeat was dealt with where it first appeared. Neither a repeat nor a missing file is
      // pushed to parents, so neither may have entries below it.
      if (entry.repeat != ReportEntry::Repeat::kNone) continue;
      // Entries after the first must have a depth of at least 1. An entry at depth 1 that follows
      // one at depth 2 reads parents[0], the drawing itself; the deeper indices are cut off once
      // the file is placed.
      std::size_t const parent = parents[static_cast<std::size_t>(entry.depth) - 1];
      // A file the module knows but that is not a regular file on the local disk cannot be copied,
      // so it is listed as missing too. The same file missing from two drawings is listed once for
      // each.
      std::optional<fs::path> const native = IsMissing(entry) ? std::nullopt : NativeFile(entry.path);
      if (!native) {
        missing_.push_back({entry.type, entry.displayName, entry.path, parent});
        continue;
      }
      std::size_t const index = Place(entry.path, entry.type, *native, entry.type == FileType::Xref);
      parents.resize(static_cast<std::size_t>(entry.depth));
      parents.push_back(index);
    }
  }

  std::size_t Place(std::wstring const& hostPath, FileType::Enum type, fs::path const& native, bool drawing) {
    // The size before the push is the new file's index: with three files held, a new path is
    // mapped to 3 and pushed at 3. A known path gives its old index and keeps its first type, but
    // becomes a drawing if either listing says so.
    auto const [found, added] = byKey_.try_emplace(Key(hostPath), files_.size());
    if (!added) {
      files_[found->second].drawing = files_[found->second].drawing || drawing;
      return found->second;
    }
    Gathered file;
    file.hostPath = hostPath;
    file.original = native;
    file.type = type;
    file.drawing = drawing;
    files_.push_back(std::move(file));
    return files_.size() - 1;
  }

  HostRuntime& host_;
  PathDisplay const& paths_;
  std::vector<Gathered> files_;
  std::vector<Missing> missing_;
  std::vector<std::size_t> given_;
  // Host paths (originals, then packed copies) to the index of their file.
  std::unordered_map<std::wstring, std::size_t> byKey_;
};

// The target as a full path, refused when it cannot be the bundle's.
fs::path Target(std::string const& output, bool force) {
  fs::path target = fs::absolute(output).lexically_normal();
  // A trailing slash leaves an empty last component: out/ becomes /w/out/ and then /w/out. Without
  // this the name test, the parent folder and IsWithin would all work on the wrong path.
  if (target.filename().empty()) target = target.parent_path();
  std::error_code error;
  // Looks at the name itself without following a link, so a dangling link counts as existing, and
  // a link to a folder does not pass as a folder.
  fs::file_status const status = fs::symlink_status(target, error);
  bool const zip = IsZipName(target);
  if (fs::exists(status)) {
    if (!force) throw Failure(output + ": exists already; give another name, or --force to replace it");
    if (zip && fs::is_directory(status)) throw Failure(output + ": is a folder, not an archive");
    if (!zip && !fs::is_directory(status)) throw Failure(output + ": is a file, not a folder");
  }
  // The parent must exist already, because the bundle is built beside the target; it is not
  // created here.
  if (!fs::is_directory(target.parent_path(), error)) {
    throw Failure(output + ": " + target.parent_path().string() + " is not a folder");
  }
  return target;
}

}  // namespace

// The options are bound to the members by reference and filled in when the command line is parsed,
// so this object must outlive the parsing and stay where it is.
PackCommand::PackCommand(CLI::App& app, std::function<void(CLI::App&)> const& addHostOptions)
    : pack_(app.add_subcommand("pack", "Gather every file the drawings depend on into one zip archive or folder")) {
  pack_->add_option("drawing", drawings_, "Drawing files (native paths)")->required()->type_name("DRAWING");
  pack_->add_option("-o,--output", output_, "The bundle: NAME.zip for an archive, else a folder; a new name")
      ->required()
      ->type_name("BUNDLE");
  // Takes exactly one value each time it is given, so a drawing named after it is not swallowed as
  // a second value.
  pack_->add_option("--fail-on", failOn_, "Exit 1 and write nothing when a file is missing")
      ->check(CLI::IsMember({"missing"}))
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("WHAT");
  pack_->add_flag("--force", force_, "Replace a bundle of that name")->disable_flag_override();
  pack_->add_option("--checksum-lib", checksumLibrary_, "As for korv deps: the checksums the manifest lists")
      ->type_name("PATH");
  pack_->footer("The bundle's manifest, korv-pack.json: see docs/korv.md (\"korv pack\").");
  addHostOptions(*pack_);
}

bool PackCommand::Parsed() const { return pack_->parsed(); }

int PackCommand::Run(HostOptions const& hostOptions, bool hostPaths, bool json) const {
  // Checked before the host starts, so that an unusable name fails at once.
  fs::path const target = Target(output_, force_);
  // Declared before the host, so it is destroyed after it; the packer, which keeps references to
  // host and paths, comes after both.
  RepositoryLibrary const library(checksumLibrary_);
  HostRuntime host(hostOptions);
  PathDisplay const paths(hostPaths, !json);
  Packer packer(host, paths);
  packer.Gather(drawings_);
  packer.RefuseTargetHolding(target);

  auto shownMissing = [&paths](Missing const& file) {
    return Printable(file.hostPath.empty() ? Util::MakeNarrowString(file.name) : paths.Show(file.hostPath));
  };
  // Returns before the staging folder is made, so there is nothing to undo.
  if (!packer.missing().empty() && std::find(failOn_.begin(), failOn_.end(), "missing") != failOn_.end()) {
    for (Missing const& file : packer.missing()) {
      std::cerr << "korv: missing: " << shownMissing(file) << " (" << KindWords(file.type) << ", in "
                << Printable(paths.Show(packer.files()[file.referencedBy].hostPath)) << ")\n";
    }
    std::cerr << "korv: " << Printable(output_) << ": not written\n";
    return kExitFailure;
  }

  fs::path const root = packer.CommonRoot();
  StagingFolder staging(target);
  packer.Copy(root, staging.path());
  packer.Rewrite(staging.path());
  // Reads the drawings as Rewrite saved them, and must come before Manifest for the checksums.
  packer.Check(staging.path(), packer.given());
  PackManifest const manifest = packer.Manifest(root, staging.path(), packer.given());
  std::string const manifestText = ManifestJson(manifest);
  {
    fs::path const manifestPath = staging.path() / kPackManifestName;
    std::ofstream out(manifestPath, std::ios::binary);
    out << manifestText;
    // Closing writes out what is still buffered, so that a full disk shows in the test below.
    out.close();
    if (!out) throw Failure(manifestPath.string() + ": cannot be written");
  }
  if (IsZipName(target)) {
    WriteFolderAsZip(staging.path(), target);
  } else {
    staging.MoveInto(target);
  }

  if (json) {
    std::cout << manifestText << std::flush;
  } else {
    std::size_t drawings = 0;
    std::size_t references = 0;
    for (PackedFile const& file : manifest.files) {
      // Both types count: a drawing given and an attached one keep the type under which they were
      // first placed.
      if (file.type == FileType::ActiveDwg || file.type == FileType::Xref) ++drawings;
      references += file.rewritten;
    }
    std::ostringstream text;
    text << "packed " << manifest.files.size() << " files into " << Printable(output_) << ": " << drawings
         << " drawings, " << references << " references made relative; " << manifest.missing.size() << " missing\n";
    for (std::size_t i = 0; i < manifest.missing.size(); ++i) {
      text << "missing: " << shownMissing(packer.missing()[i]) << " (" << KindWords(manifest.missing[i].type)
           << ", in " << Printable(manifest.missing[i].referencedBy) << ")\n";
    }
    std::cout << text.str() << std::flush;
  }
  // The output was flushed above, so a failed write is known by now.
  if (!std::cout) throw Failure("standard output: cannot be written");
  return kExitOk;
}

}  // namespace Korv::Cli
