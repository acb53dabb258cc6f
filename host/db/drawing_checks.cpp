/*
 * Folds names to upper case for both storing and lookup, judges saved paths, and searches block
 * insertions for circles. Parse fills a NameIndex per table, turns names into list positions with
 * Find, and stores those in Entity::block. FindSelfInsertion uses them as indexes unchecked, so it
 * must run after every reference is resolved.
 */
#include "host/db/drawing_checks.h"

#include "host/platform/case_fold.h"
#include "host/platform/path_mapping.h"

namespace Korv::Db {

bool NameIndex::Add(std::wstring const& name, std::size_t position, bool erased) {
  if (erased) {
    // A repeated erased name is accepted, but emplace keeps the first position, which Find then
    // answers.
    erased_.emplace(Util::ToUpperInvariant(name), position);
    return true;
  }
  return live_.emplace(Util::ToUpperInvariant(name), position).second;
}

std::ptrdiff_t NameIndex::Find(std::wstring const& name) const {
  std::wstring const folded = Util::ToUpperInvariant(name);
  if (auto const found = live_.find(folded); found != live_.end()) return static_cast<std::ptrdiff_t>(found->second);
  if (auto const found = erased_.find(folded); found != erased_.end()) {
    return static_cast<std::ptrdiff_t>(found->second);
  }
  return -1;
}

bool NameIndex::HasLive(std::wstring const& name) const { return live_.count(Util::ToUpperInvariant(name)) != 0; }

std::optional<std::string> SavedPathFault(std::wstring const& path) {
  // Length goes first: CheckPath repeats this test to leave an overlong path out of its message.
  if (path.size() > Korv::Platform::kMaxPathLength) {
    return "a path longer than " + std::to_string(Korv::Platform::kMaxPathLength) + " characters";
  }
  for (wchar_t const c : path) {
    if (c < 0x20 || c == 0x7f) return std::string("a control character in the path");
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> FindSelfInsertion(DrawingContents const& contents) {
  // Each block is coloured while its insertions are walked (iteratively, so
  // a long chain cannot exhaust the stack).
  std::vector<int> state(contents.blocks.size(), 0);  // 0 new, 1 on the path, 2 done
  for (std::size_t start = 0; start < contents.blocks.size(); ++start) {
    if (state[start] != 0) continue;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
    state[start] = 1;
    while (!stack.empty()) {
      // Both names refer into the vector, so neither may be used after the emplace_back below.
      auto& [block, next] = stack.back();
      auto const& entities = contents.blocks[block].entities;
      if (next == entities.size()) {
        state[block] = 2;
        stack.pop_back();
        continue;
      }
      // Advancing before the descent lets the walk resume at the following entity.
      DrawingContents::Entity const& entity = entities[next++];
      if (entity.kind != DrawingContents::Entity::Kind::kBlockReference) continue;
      // If block 0 inserts block 1 and entity 0 of block 1 inserts block 0, the answer is (1, 0).
      if (state[entity.block] == 1) return std::make_pair(block, next - 1);
      if (state[entity.block] == 0) {
        state[entity.block] = 1;
        stack.emplace_back(entity.block, 0);
      }
    }
  }
  return std::nullopt;
}

}  // namespace Korv::Db
