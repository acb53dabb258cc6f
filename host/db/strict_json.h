#pragma once

// Reads a JSON document for the drawing reader, more strictly than the JSON
// library alone: an object that names a member twice is refused (the
// library would keep the last), and so is a document nested deeper than a
// limit. Faults are described in the host's own words, with the place: a
// JSON pointer for what the document holds, a line and column for text that
// is not JSON. Host-internal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Korv::Db {

struct JsonFault {
  enum class Kind {
    kNotJson,      // the text is not JSON: `cause` says where and why
    kUnreadable,   // JSON this host does not read (a number out of range, too deep)
    kDuplicate,    // a member named twice
  };
  Kind kind = Kind::kNotJson;
  std::string place;  // a JSON pointer; empty for the document or for text that is not JSON
  std::string cause;  // "empty file", "not JSON at line 3, column 7: expected a value", ...
};

// Parses `text` into `document`; on a fault `document` is left null.
std::optional<JsonFault> ParseStrictJson(std::string_view text, std::size_t maxDepth, nlohmann::json& document);

}  // namespace Korv::Db
