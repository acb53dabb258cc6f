// The floor that opening a project is measured against: what any program
// that reports a drawing's attached drawings must do at least. It reads each
// reachable drawing once (one read into a buffer of the file's size), parses
// it with the same JSON library as the host, takes each attached drawing's
// saved path against the attaching drawing's folder, stats it once and
// follows it when it is a file not seen before. It prints how many files it
// found and how many references named none.
//
// No case-insensitive look-up, no search path, no host objects: only the
// work that cannot be left out.
//
//   bare_project_reader DRAWING

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

// The baseline is built with nothing of the project but this header.
#include "read_whole.h"

namespace {

struct FileKey {
  dev_t device;
  ino_t inode;
  bool operator==(FileKey const&) const = default;
};
struct FileKeyHash {
  std::size_t operator()(FileKey const& key) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.inode) * 31 + static_cast<std::uint64_t>(key.device));
  }
};

using KorvBench::ReadWhole;

std::string FolderOf(std::string const& path) {
  std::size_t const slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_project_reader DRAWING\n");
    return 2;
  }
  std::unordered_set<FileKey, FileKeyHash> seen;
  std::deque<std::string> pending{argv[1]};
  struct stat top {};
  if (::stat(argv[1], &top) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  seen.insert({top.st_dev, top.st_ino});
  std::size_t files = 1;
  std::size_t missing = 0;
  std::string text;
  while (!pending.empty()) {
    std::string const drawing = std::move(pending.front());
    pending.pop_front();
    if (!ReadWhole(drawing, text)) {
      std::fprintf(stderr, "%s: cannot be read\n", drawing.c_str());
      return 1;
    }
    nlohmann::json const document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
      std::fprintf(stderr, "%s: not a drawing\n", drawing.c_str());
      return 1;
    }
    std::string const folder = FolderOf(drawing);
    auto const blocks = document.find("blocks");
    if (blocks == document.end() || !blocks->is_array()) continue;
    for (auto const& block : *blocks) {
      auto const xref = block.find("xref");
      if (xref == block.end()) continue;
      std::string const saved = xref->value("path", std::string());
      std::string const path = !saved.empty() && saved[0] == '/' ? saved : folder + "/" + saved;
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        ++missing;
        continue;
      }
      if (seen.insert({info.st_dev, info.st_ino}).second) {
        ++files;
        pending.push_back(path);
      }
    }
  }
  std::printf("%zu files, %zu references not found\n", files, missing);
  return 0;
}
