#pragma once

// Writes JSON text as it goes, for output too large to build as a document
// first (korv deps on a large project lists tens of thousands of files).
// The text is exactly what nlohmann::json's dump(2) gives for the same
// values in the same order (two-space indent, "key": value, empty
// containers as {} and [], invalid UTF-8 replaced), so a command can switch
// to it without its output changing by a byte.
//
// The caller keeps the nesting right: a key before each value in an
// object, none in an array.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Korv::Cli {

class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }

  void Key(std::string_view key);
  void String(std::string_view text);
  void Int(std::int64_t value);
  void Bool(bool value);
  void Null();

 private:
  struct Level {
    bool empty = true;
  };

  // Where the next value goes: after its key, or as an element on a line
  // of its own.
  void BeforeValue();
  void NewElement();
  void Open(char bracket);
  void Close(char bracket);
  void Quoted(std::string_view text);

  std::string& out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// A tree kept flat, its entries in walk order with their depths (1 under
// the root), written as nested objects: each entry that has children
// leaves its object and its children's array open until an entry of its
// own depth or less comes.
class JsonNesting {
 public:
  explicit JsonNesting(JsonText& json) : json_(json) {}
  // Before an entry of `depth`: closes what ends above it.
  void CloseTo(std::size_t depth) {
    for (; open_ > depth; --open_) {
      json_.EndArray();
      json_.EndObject();
    }
  }
  // After an entry's members and the key and opening of its children's
  // array: kept open for the children to come, or closed now.
  void EndEntry(bool hasChildren) {
    if (hasChildren) {
      ++open_;
    } else {
      json_.EndArray();
      json_.EndObject();
    }
  }

 private:
  JsonText& json_;
  std::size_t open_ = 1;
};

}  // namespace Korv::Cli
