#pragma once

// Synthetic projects for the request benchmarks (bench/requests_bench.cpp).
//
// WriteRequestProject: drawing 0 (d0.dwg) is the host; drawing k > 0 is
// attached by drawing (k - 1) / fanOut, and a `shared` share of the
// drawings also attaches one drawing further down (a higher number, so no
// cycle), which then has several parents. Every drawing defines `images`
// raster images and `underlays` PDF underlays of its own. The choices come
// from a fixed seed.
//
// WriteLattice: `levels` levels of two drawings (a0/b0 ... ), each
// attaching both drawings of the next level, under host.dwg: 2^levels
// routes through 2 * levels drawings.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Korv::Bench {

struct RequestProjectShape {
  int drawings = 1000;
  int fanOut = 4;
  double shared = 0.2;
  int images = 2;
  int underlays = 1;
  std::uint64_t seed = 11;
};

namespace Detail {

inline std::string Drawing(std::vector<std::string> const& attached, int images, int underlays,
                           std::string const& stem) {
  std::string model;
  std::string blocks;
  for (std::size_t i = 0; i < attached.size(); ++i) {
    std::string const name = "R" + std::to_string(i) + "_" + attached[i].substr(0, attached[i].size() - 4);
    model += (model.empty() ? "" : ", ") + std::string("{\"type\": \"blockReference\", \"block\": \"") + name + "\"}";
    blocks += ",\n  {\"name\": \"" + name + "\", \"xref\": {\"path\": \"" + attached[i] + "\"}, \"entities\": []}";
  }
  int handle = 1;
  std::string imageEntries;
  for (int i = 0; i < images; ++i) {
    imageEntries += std::string(i == 0 ? "" : ",") + "\n    {\"key\": \"" + stem + "-img" + std::to_string(i) +
                    "\", \"class\": \"KrDbRasterImageDef\", \"dxfName\": \"KORVIMAGEDEF\", \"handle\": \"" +
                    std::to_string(++handle) + "\", \"items\": [{\"string\": \"images\\\\" + stem + "-" +
                    std::to_string(i) + ".png\"}, {\"string\": \"\"}, {\"int32\": 0}, {\"bool\": true}]}";
  }
  std::string pdfEntries;
  for (int i = 0; i < underlays; ++i) {
    pdfEntries += std::string(i == 0 ? "" : ",") + "\n    {\"key\": \"" + stem + "-pdf" + std::to_string(i) +
                  "\", \"class\": \"KrDbPdfDefinition\", \"dxfName\": \"PDFDEFINITION\", \"handle\": \"" +
                  std::to_string(++handle) + "\", \"items\": [{\"string\": \"sheets\\\\" + stem + "-" +
                  std::to_string(i) + ".pdf\"}, {\"string\": \"1\"}, {\"bool\": false}]}";
  }
  return "{\n\"format\": \"korv-drawing\",\n\"version\": 2,\n\"layers\": [{\"name\": \"0\"}],\n\"blocks\": [\n"
         "  {\"name\": \"*Model_Space\", \"entities\": [" + model + "]},\n"
         "  {\"name\": \"*Paper_Space\", \"entities\": []}" + blocks + "\n],\n\"namedObjects\": [\n"
         "  {\"key\": \"KORV_IMAGE_DICT\", \"class\": \"KrDbDictionary\", \"entries\": [" + imageEntries + "]},\n"
         "  {\"key\": \"KORV_PDFDEFINITIONS\", \"class\": \"KrDbDictionary\", \"entries\": [" + pdfEntries + "]}\n]\n}\n";
}

}  // namespace Detail

inline void WriteRequestProject(std::filesystem::path const& folder, RequestProjectShape const& shape) {
  std::filesystem::create_directories(folder);
  std::uint64_t state = shape.seed;
  auto next = [&] {  // a 64-bit linear congruential generator
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<std::vector<std::string>> attached(static_cast<std::size_t>(shape.drawings));
  for (int k = 1; k < shape.drawings; ++k) {
    attached[static_cast<std::size_t>((k - 1) / shape.fanOut)].push_back("d" + std::to_string(k) + ".dwg");
  }
  for (int k = 0; k < shape.drawings; ++k) {
    auto& list = attached[static_cast<std::size_t>(k)];
    if (k + 1 < shape.drawings && next() < shape.shared) {
      int const target = k + 1 + static_cast<int>(next() * (shape.drawings - k - 1));
      list.push_back("d" + std::to_string(target) + ".dwg");
    }
    std::string const stem = "d" + std::to_string(k);
    std::ofstream(folder / (stem + ".dwg")) << Detail::Drawing(list, shape.images, shape.underlays, stem);
  }
}

inline void WriteLattice(std::filesystem::path const& folder, int levels) {
  std::filesystem::create_directories(folder);
  auto name = [](int level, char side) { return std::string(1, side) + std::to_string(level) + ".dwg"; };
  std::ofstream(folder / "host.dwg") << Detail::Drawing({name(0, 'a'), name(0, 'b')}, 0, 0, "host");
  for (int level = 0; level < levels; ++level) {
    for (char const side : {'a', 'b'}) {
      std::vector<std::string> below;
      if (level + 1 < levels) below = {name(level + 1, 'a'), name(level + 1, 'b')};
      std::ofstream(folder / name(level, side)) << Detail::Drawing(below, 0, 0, name(level, side).substr(0, 3));
    }
  }
}

}  // namespace Korv::Bench
