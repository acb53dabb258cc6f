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

}  // namespace Korv::Cli
