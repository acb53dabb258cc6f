#include "host/db/strict_json.h"

#include <utility>
#include <vector>

namespace Korv::Db {
namespace {

using nlohmann::json;

// The JSON library's description of a syntax error, in the host's words.
std::string SyntaxCause(std::string const& what) {
  auto has = [&](const char* text) { return what.find(text) != std::string::npos; };
  if (has("control character")) return "a control character that is not escaped in a string";
  if (has("surrogate") || has("\\u")) return "an invalid \\u escape in a string";
  if (has("UTF-8")) return "text that is not UTF-8";
  if (has("invalid number")) return "an invalid number";
  if (has("; expected end of input")) return "more text after the end of the document";
  if (has("while parsing object key")) return "expected a member name in double quotes";
  if (has("while parsing object separator")) return "expected ':'";
  if (has("while parsing object")) return "expected ',' or '}'";
  if (has("while parsing array")) return "expected ',' or ']'";
  return "expected a value";
}

// Builds the document as the library's own builder does, and stops at the
// first fault with the place where it stands.
class Builder {
 public:
  Builder(std::string_view text, std::size_t maxDepth, json& root, JsonElementSink* sink)
      : text_(text), maxDepth_(maxDepth), root_(root), sink_(sink) {}

  std::optional<JsonFault>& fault() { return fault_; }

  bool null() { return Put(nullptr); }
  bool boolean(bool value) { return Put(value); }
  bool number_integer(json::number_integer_t value) { return Put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return Put(value); }
  bool number_float(json::number_float_t value, std::string const&) { return Put(value); }
  bool string(std::string& value) { return Put(std::move(value)); }
  bool binary(json::binary_t& value) { return Put(std::move(value)); }

  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& name) {
    Frame& frame = frames_.back();
    // Looked up once: where the member would go is kept, and nothing is
    // added to this object before its value is.
    auto& members = frame.value->get_ref<json::object_t&>();
    frame.at = members.lower_bound(name);
    if (frame.at != members.end() && frame.at->first == name) {
      fault_ = JsonFault{JsonFault::Kind::kDuplicate, Place(frames_.size() - 1, false) + "/" + name,
                         "duplicate member"};
      return false;
    }
    frame.key = std::move(name);
    frame.added = nullptr;
    return true;
  }

  bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const& error) {
    if (error.id == 406) {  // a number too large for any type
      fault_ = JsonFault{JsonFault::Kind::kUnreadable, Place(frames_.size(), true), "number out of range"};
      return false;
    }
    if (text_.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      fault_ = JsonFault{JsonFault::Kind::kNotJson, "", "empty file"};
      return false;
    }
    // The position counts the characters read, the faulty one included.
    std::size_t const at = std::min(position == 0 ? 0 : position - 1, text_.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    fault_ = JsonFault{JsonFault::Kind::kNotJson, "",
                       "not JSON at line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) +
                           ": " + SyntaxCause(error.what())};
    return false;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Frame {
    json* value;
    std::string key;                     // in an object: the member whose value comes next
    json::object_t::iterator at;         // and where it goes
    std::string const* added = nullptr;  // once added: its name in the object
    std::size_t count = 0;               // in an array: the elements added so far
    bool taken = false;                  // an array whose elements go to the sink
  };

  // The name or position of the value being read in `frame`; `pending`
  // when an array's value is not added yet.
  static std::string Step(Frame const& frame, bool pending) {
    if (frame.value->is_object()) return frame.added != nullptr ? *frame.added : frame.key;
    return std::to_string(pending ? frame.count : frame.count - 1);
  }

  // The pointer of the value being read: `frames` levels deep; `pending`
  // when the innermost array's value is not added yet.
  std::string Place(std::size_t frames, bool pending) const {
    std::string place;
    for (std::size_t i = 0; i < frames; ++i) place += "/" + Step(frames_[i], pending && i + 1 == frames);
    return place;
  }

  // Where the value goes; null for a plain value that went to the sink.
  template <typename Value>
  json* Add(Value&& value, bool opens) {
    if (frames_.empty()) {
      root_ = std::forward<Value>(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.value->is_object()) {
      // The key moves in: key() has made sure that it is new.
      auto& members = frame.value->template get_ref<json::object_t&>();
      auto const added = members.emplace_hint(frame.at, std::move(frame.key), std::forward<Value>(value));
      frame.added = &added->first;
      return &added->second;
    }
    ++frame.count;
    if (frame.taken) {
      if (!opens) {
        sink_->Take(json(std::forward<Value>(value)));
        return nullptr;
      }
      // Built on its own, and handed over when it closes.
      taken_ = std::forward<Value>(value);
      takenFrame_ = frames_.size();
      return &taken_;
    }
    frame.value->push_back(std::forward<Value>(value));
    return &frame.value->back();
  }
  template <typename Value>
  bool Put(Value&& value) {
    Add(std::forward<Value>(value), false);
    return true;
  }
  bool Open(json value) {
    if (frames_.size() >= maxDepth_) {
      fault_ = JsonFault{JsonFault::Kind::kUnreadable, "", "nested deeper than " + std::to_string(maxDepth_) + " levels"};
      return false;
    }
    bool const array = value.is_array();
    json* const added = Add(std::move(value), true);
    bool taken = false;
    if (array && sink_ != nullptr && takenFrame_ == kNone) {
      std::vector<std::string> path;
      path.reserve(frames_.size());
      for (Frame const& frame : frames_) path.push_back(Step(frame, false));
      taken = sink_->Takes(path);
    }
    frames_.push_back(Frame{added, {}, {}, nullptr, 0, taken});
    return true;
  }
  bool Close() {
    frames_.pop_back();
    if (frames_.size() == takenFrame_) {
      takenFrame_ = kNone;
      sink_->Take(std::move(taken_));
      taken_ = nullptr;
    }
    return true;
  }

  std::string_view text_;
  std::size_t maxDepth_;
  json& root_;
  JsonElementSink* sink_;
  json taken_;                     // the element being read for the sink
  std::size_t takenFrame_ = kNone;  // its frame while it is read
  std::vector<Frame> frames_;
  std::optional<JsonFault> fault_;
};

}  // namespace

std::optional<JsonFault> ParseStrictJson(std::string_view text, std::size_t maxDepth, json& document,
                                         JsonElementSink* sink) {
  document = nullptr;
  Builder builder(text, maxDepth, document, sink);
  bool const parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  if (parsed && !builder.fault()) return std::nullopt;
  document = nullptr;
  if (!builder.fault()) return JsonFault{JsonFault::Kind::kNotJson, "", "not JSON"};
  return builder.fault();
}

}  // namespace Korv::Db
