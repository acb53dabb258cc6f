#pragma once

// The checks of a drawing's names, paths and block insertions that every
// way of reading a drawing file makes (drawing_file.cpp, and the plain
// reader beside it). Host-internal.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/db/drawing_file.h"

namespace Korv::Db {

// Names unique without regard to case among the records that are not
// erased. A name is found among those first, then among the erased ones
// (an erased block may still be inserted, by an erased reference say).
class NameIndex {
 public:
  // Answers false when a record of that name (not erased) is there already.
  bool Add(std::wstring const& name, std::size_t position, bool erased);
  // The position of the record of that name, or -1.
  std::ptrdiff_t Find(std::wstring const& name) const;
  bool HasLive(std::wstring const& name) const;
  void Reserve(std::size_t names) { live_.reserve(names); }

 private:
  std::unordered_map<std::wstring, std::size_t> live_;
  std::unordered_map<std::wstring, std::size_t> erased_;
};

// Why a saved path cannot stand in a drawing file, or nothing: a control
// character (a NUL would cut it where it is passed on as a C string), or
// more than the platform's limit.
std::optional<std::string> SavedPathFault(std::wstring const& path);

// A block that inserts itself, at any depth: the position of the block and
// of the entity that closes the circle; nothing when none does.
std::optional<std::pair<std::size_t, std::size_t>> FindSelfInsertion(DrawingContents const& contents);

}  // namespace Korv::Db
