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
#include <vector>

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

// Takes the elements of chosen arrays one at a time, as they are read, so
// that a long list never stands in the document as a tree of its own: such
// an array is left empty in the document. Checks (duplicate members, depth,
// places in faults) are the same as for any other value.
class JsonElementSink {
 public:
  virtual ~JsonElementSink() = default;
  // Asked as each array opens outside a taken element: `path` holds the
  // member names and array positions that lead to it.
  virtual bool Takes(std::vector<std::string> const& path) = 0;
  // The next element of the array that Takes() last accepted.
  virtual void Take(nlohmann::json&& element) = 0;
};

// Parses `text` into `document`; on a fault `document` is left null. The
// elements of the arrays `sink` takes go to it instead.
std::optional<JsonFault> ParseStrictJson(std::string_view text, std::size_t maxDepth, nlohmann::json& document,
                                         JsonElementSink* sink = nullptr);

}  // namespace Korv::Db
