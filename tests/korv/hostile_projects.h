#pragma once

// Writes projects a careless or hostile user could hand korv: chains of
// drawings far deeper than the host loads, circular references, one file
// attached thousands of times, blocks nested thousands deep. Each drawing
// is a whole, valid drawing file; only the shape of the project is extreme.
// (A large drawing comes from bench/xref_project_generator.h.)

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Korv::Testing {

// An attachment of a drawing: its block name and the path it saves.
struct Attached {
  std::string block;
  std::string path;
};

// The shape of one drawing: attachments inserted in model space; plain
// blocks nested one inside the next (the first inserted in model space);
// attachments inserted only by the innermost of those.
struct DrawingShape {
  std::vector<Attached> attached;
  std::vector<std::string> nested;
  std::vector<Attached> innermost;
};

inline void WriteDrawing(std::filesystem::path const& file, DrawingShape const& shape) {
  using nlohmann::json;
  auto insert = [](std::string const& block) { return json{{"type", "blockReference"}, {"block", block}}; };
  json model = json::array();
  for (Attached const& attached : shape.attached) model.push_back(insert(attached.block));
  if (!shape.nested.empty()) model.push_back(insert(shape.nested.front()));
  json blocks = json::array({json{{"name", "*Model_Space"}, {"entities", model}},
                             json{{"name", "*Paper_Space"}, {"entities", json::array()}}});
  for (std::size_t i = 0; i < shape.nested.size(); ++i) {
    json entities = json::array();
    if (i + 1 < shape.nested.size()) {
      entities.push_back(insert(shape.nested[i + 1]));
    } else {
      for (Attached const& attached : shape.innermost) entities.push_back(insert(attached.block));
    }
    blocks.push_back(json{{"name", shape.nested[i]}, {"entities", entities}});
  }
  for (auto const* list : {&shape.attached, &shape.innermost}) {
    for (Attached const& attached : *list) {
      blocks.push_back(json{{"name", attached.block}, {"xref", {{"path", attached.path}}}, {"entities", json::array()}});
    }
  }
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << json{{"format", "korv-drawing"}, {"version", 1}, {"layers", json::array({json{{"name", "0"}}})},
              {"blocks", blocks}}.dump()
      << "\n";
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline void WriteDrawing(std::filesystem::path const& file, std::vector<Attached> const& attached) {
  WriteDrawing(file, DrawingShape{attached, {}, {}});
}

// c0.dwg attaches c1.dwg (block C1), which attaches c2.dwg, ... down to
// c<length - 1>.dwg, which attaches nothing.
inline void WriteChain(std::filesystem::path const& folder, int length) {
  for (int i = 0; i < length; ++i) {
    std::string const next = std::to_string(i + 1);
    WriteDrawing(folder / ("c" + std::to_string(i) + ".dwg"),
                 i + 1 < length ? std::vector<Attached>{{"C" + next, "c" + next + ".dwg"}} : std::vector<Attached>{});
  }
}

// The same chain closed into a circle: c<length - 1>.dwg attaches c0.dwg
// again (length 1: c0.dwg attaches itself).
inline void WriteCycle(std::filesystem::path const& folder, int length) {
  for (int i = 0; i < length; ++i) {
    std::string const next = std::to_string((i + 1) % length);
    WriteDrawing(folder / ("c" + std::to_string(i) + ".dwg"), {{"C" + next, "c" + next + ".dwg"}});
  }
}

// host.dwg attaches leaf.dwg under `references` block names (R0, R1, ...).
inline void WriteReferencesToOne(std::filesystem::path const& folder, int references) {
  std::vector<Attached> attachments;
  for (int i = 0; i < references; ++i) attachments.push_back({"R" + std::to_string(i), "leaf.dwg"});
  WriteDrawing(folder / "host.dwg", attachments);
  WriteDrawing(folder / "leaf.dwg", std::vector<Attached>{});
}

// host.dwg attaches d0.dwg ... d<length - 1>.dwg, and each d<i>.dwg also
// attaches the next: every drawing sits one level below the top, yet the
// graph holds a path through all of them.
inline void WriteLadder(std::filesystem::path const& folder, int length) {
  std::vector<Attached> all;
  for (int i = 0; i < length; ++i) all.push_back({"D" + std::to_string(i), "d" + std::to_string(i) + ".dwg"});
  WriteDrawing(folder / "host.dwg", all);
  for (int i = 0; i < length; ++i) {
    WriteDrawing(folder / all[static_cast<std::size_t>(i)].path,
                 i + 1 < length ? std::vector<Attached>{all[static_cast<std::size_t>(i) + 1]} : std::vector<Attached>{});
  }
}

// host.dwg nests `depth` plain blocks (B0 inserts B1, ...), the innermost
// inserting the attachment X of leaf.dwg.
inline void WriteNestedBlocks(std::filesystem::path const& folder, int depth) {
  DrawingShape shape;
  for (int i = 0; i < depth; ++i) shape.nested.push_back("B" + std::to_string(i));
  shape.innermost.push_back({"X", "leaf.dwg"});
  WriteDrawing(folder / "host.dwg", shape);
  WriteDrawing(folder / "leaf.dwg", std::vector<Attached>{});
}

}  // namespace Korv::Testing
