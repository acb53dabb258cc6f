#pragma once

// A fenced-in host for the fuzz targets that run commands: whatever the
// input makes the host read or write stays inside one scratch folder.
//
// The scratch folder holds the sample project (copied in again before each
// input, so that one input's saves and erasures do not leak into the next),
// a temporary folder (the host's autosaves and clipboard files) and the
// per-user key store. The drive table maps C: to the project and T: to the
// temporary folder, and nothing else: the native root is not mapped, so no
// host path an input can spell (absolute, "..", root-relative, a share)
// reaches past them. No module can be loaded: the module path is empty.
// The process's current folder is the project (a script's relative paths
// are taken from there), so libFuzzer must be given absolute paths. The
// scratch folder is removed when the process ends.
//
// After each input the files must be whole: no save's temporary file is
// left behind, and every drawing in the scratch folder (the project's, what
// the input saved, autosaves) still reads.
//
// Header-only; one per fuzz target.

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/app/session.h"
#include "host/db/drawing_file.h"
#include "host/db/open_object_ledger.h"
#include "host/platform/path_mapping.h"

#ifndef KORV_FUZZ_PROJECT
#error "KORV_FUZZ_PROJECT must name the sample project's folder"
#endif

namespace Korv::Fuzz {

class HostSandbox {
 public:
  static HostSandbox& Instance() {
    static HostSandbox sandbox;
    return sandbox;
  }

  HostSandbox(HostSandbox const&) = delete;
  HostSandbox& operator=(HostSandbox const&) = delete;

  // Lays the project out again and starts a session in it; the session
  // ends with the returned object.
  std::unique_ptr<App::Session> Start() {
    Reset();
    App::SessionSettings settings;
    settings.modulePath = std::vector<std::wstring>{};
    settings.drawingFolder = L"C:\\";
    return std::make_unique<App::Session>(std::move(settings));
  }

  // No temporary file of a save is left, and every drawing reads. `input`
  // is what the input said: a file it named is the input's, however its
  // name looks, and so is one that names no file beside it (libFuzzer
  // learns the temporary files' pattern and names drawings after it).
  void CheckFilesWhole(std::string_view input) const {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      std::filesystem::path const& path = it->path();
      std::string const name = path.filename().string();
      // A save's temporary file is "<file>.tmp-<pid>-<n>", with this
      // process's id.
      std::string const mark = ".tmp-" + std::to_string(getpid()) + "-";
      std::size_t const at = name.rfind(mark);
      bool const temporary = at != std::string::npos && at + mark.size() < name.size() &&
                             name.find_first_not_of("0123456789", at + mark.size()) == std::string::npos;
      if (temporary && input.find(name) == std::string_view::npos &&
          std::filesystem::exists(path.parent_path() / name.substr(0, at), error)) {
        std::fprintf(stderr, "a save left its temporary file: %s\n", path.c_str());
        std::abort();
      }
      std::string extension = path.extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (extension != ".dwg" && extension != ".sv$") continue;
      std::ifstream in(path, std::ios::binary);
      std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      Db::DrawingContents contents;
      std::wstring cause;
      if (Db::ParseDrawing(text, L"C:\\check.dwg", contents, cause) != eOk) {
        std::fprintf(stderr, "a drawing no longer reads: %s: %ls\n", path.c_str(), cause.c_str());
        std::abort();
      }
    }
  }

  // What every input must leave: nothing open in the host.
  static void CheckNothingOpen() {
    if (Db::OpenObjectLedger::OpenCount() != 0) {
      std::fprintf(stderr, "objects left open: %ls\n", Db::OpenObjectLedger::Describe().c_str());
      std::abort();
    }
  }

 private:
  HostSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("cannot make a scratch folder");
      std::abort();
    }
    root_ = pattern;
    project_ = root_ / "project";
    temporary_ = root_ / "tmp";
    // The process's settings are taken from here on, never from the caller's
    // environment.
    setenv("TMPDIR", temporary_.c_str(), 1);
    setenv("KORV_USER_REGISTRY", (root_ / "registry.db").c_str(), 1);
    unsetenv("KORV_DRIVES");
    unsetenv("KORV_MODULE_PATH");
    unsetenv("KORV_XREF_PATH");
    Platform::DriveTable& drives = Platform::Drives();
    drives.Reset();
    drives.Unmap(L"Z:");
    drives.Map(L"C:", project_.string());
    drives.Map(L"T:", temporary_.string());
    Reset();
    if (chdir(project_.c_str()) != 0) {
      std::perror("cannot enter the scratch folder");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Instance().root_, ignored);
    });
  }

  void Reset() {
    std::error_code error;
    // The current folder is the project: its contents go, not the folder.
    std::vector<std::filesystem::path> entries;
    for (auto const& entry : std::filesystem::directory_iterator(project_, error)) entries.push_back(entry.path());
    for (auto const& entry : entries) {
      std::filesystem::permissions(entry, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   error);
      std::filesystem::remove_all(entry, error);
    }
    std::filesystem::remove_all(temporary_, error);
    std::filesystem::create_directories(project_, error);
    std::filesystem::create_directories(temporary_, error);
    // libFuzzer's timer signal may cut a copy short: it is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
      error.clear();
      std::filesystem::copy(KORV_FUZZ_PROJECT, project_,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                            error);
      if (error != std::errc::interrupted) break;
    }
    if (error) {
      std::fprintf(stderr, "cannot lay out the sample project: %s\n", error.message().c_str());
      std::abort();
    }
  }

  std::filesystem::path root_;
  std::filesystem::path project_;
  std::filesystem::path temporary_;
};

}  // namespace Korv::Fuzz
