#pragma once

// Writes synthetic projects of drawings that attach each other, for the
// benchmarks (and by hand: see bench/xref_project_bench.cpp).
//
// Drawing 0 (d0.dwg) is the host. Drawing k > 0 is attached by drawing
// (k - 1) / fanOut, so the drawings form a tree of fanOut references per
// drawing, of depth about log(drawings) / log(fanOut), cut at maxDepth
// (a drawing deeper than that attaches nothing). On top of the tree, a
// `shared` share of the drawings also attaches one drawing further down
// (a higher number, so no cycle), which then has several parents; and a
// `missing` share attaches a file that does not exist. The choices come
// from a fixed seed: the same parameters write the same project.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Korv::Bench {

struct ProjectShape {
  int drawings = 1000;
  int fanOut = 4;
  int maxDepth = 16;
  double shared = 0.2;
  double missing = 0.05;
  std::uint64_t seed = 7;
};

// Writes the project into `folder` (made if needed); gives the number of
// attachments written.
inline int WriteProject(std::filesystem::path const& folder, ProjectShape const& shape) {
  std::filesystem::create_directories(folder);
  std::uint64_t state = shape.seed;
  auto next = [&] {  // a 64-bit linear congruential generator
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<int> depth(static_cast<std::size_t>(shape.drawings), 0);
  std::vector<std::vector<std::string>> attached(static_cast<std::size_t>(shape.drawings));
  for (int k = 1; k < shape.drawings; ++k) {
    int const parent = (k - 1) / shape.fanOut;
    depth[static_cast<std::size_t>(k)] = depth[static_cast<std::size_t>(parent)] + 1;
    if (depth[static_cast<std::size_t>(k)] <= shape.maxDepth) {
      attached[static_cast<std::size_t>(parent)].push_back("d" + std::to_string(k) + ".dwg");
    }
  }
  int count = 0;
  for (int k = 0; k < shape.drawings; ++k) {
    auto& list = attached[static_cast<std::size_t>(k)];
    if (k + 1 < shape.drawings && next() < shape.shared) {
      int const target = k + 1 + static_cast<int>(next() * (shape.drawings - k - 1));
      list.push_back("d" + std::to_string(target) + ".dwg");
    }
    if (next() < shape.missing) list.push_back("missing" + std::to_string(k) + ".dwg");
    std::string model;
    std::string blocks;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string const name = "R" + std::to_string(i) + "_" + list[i].substr(0, list[i].size() - 4);
      model += (model.empty() ? "" : ",\n") + std::string("    {\"type\": \"blockReference\", \"block\": \"") + name + "\"}";
      blocks += ",\n  {\"name\": \"" + name + "\", \"xref\": {\"path\": \"" + list[i] + "\"}, \"entities\": []}";
      ++count;
    }
    std::ofstream(folder / ("d" + std::to_string(k) + ".dwg"))
        << "{\n\"format\": \"korv-drawing\",\n\"version\": 1,\n\"layers\": [{\"name\": \"0\"}],\n\"blocks\": [\n"
        << "  {\"name\": \"*Model_Space\", \"entities\": [\n" << model << "]},\n"
        << "  {\"name\": \"*Paper_Space\", \"entities\": []}" << blocks << "\n]\n}\n";
  }
  return count;
}

// One drawing (host.dwg) that attaches `references` drawings (f0.dwg ...),
// each attaching nothing: the references of one drawing, many of them.
inline void WriteWideProject(std::filesystem::path const& folder, int references) {
  std::filesystem::create_directories(folder);
  std::ofstream host(folder / "host.dwg");
  host << "{\n\"format\": \"korv-drawing\",\n\"version\": 1,\n\"layers\": [{\"name\": \"0\"}],\n\"blocks\": [\n"
       << "  {\"name\": \"*Model_Space\", \"entities\": [";
  for (int i = 0; i < references; ++i) {
    host << (i == 0 ? "\n" : ",\n") << "    {\"type\": \"blockReference\", \"block\": \"F" << i << "\"}";
  }
  host << "]},\n  {\"name\": \"*Paper_Space\", \"entities\": []}";
  for (int i = 0; i < references; ++i) {
    host << ",\n  {\"name\": \"F" << i << "\", \"xref\": {\"path\": \"f" << i << ".dwg\"}, \"entities\": []}";
    std::ofstream(folder / ("f" + std::to_string(i) + ".dwg"))
        << "{\"format\": \"korv-drawing\", \"version\": 1, \"layers\": [{\"name\": \"0\"}], \"blocks\": "
           "[{\"name\": \"*Model_Space\"}, {\"name\": \"*Paper_Space\"}]}\n";
  }
  host << "\n]\n}\n";
}

// One large drawing (large.dwg) of `entities` plain entities on ten layers,
// about 31 bytes of file per entity, attaching nothing.
inline void WriteLargeDrawing(std::filesystem::path const& folder, long long entities) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "large.dwg");
  out << "{\"format\": \"korv-drawing\", \"version\": 1, \"layers\": [{\"name\": \"0\"}";
  for (int i = 1; i < 10; ++i) out << ", {\"name\": \"Layer" << i << "\"}";
  out << "],\n\"blocks\": [{\"name\": \"*Model_Space\", \"entities\": [\n";
  for (long long i = 0; i < entities; ++i) {
    out << (i == 0 ? "" : ",\n") << "{\"type\": \"entity\", \"layer\": \"Layer" << (i % 9) + 1 << "\"}";
  }
  out << "]},\n{\"name\": \"*Paper_Space\"}]}\n";
}

}  // namespace Korv::Bench
