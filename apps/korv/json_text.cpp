/*
 * Appends JSON to the caller's string as values arrive, so nothing has to be held but a stack of
 * open containers, each remembering only whether it is still empty. Opening a container pushes a
 * level and closing one pops it; the stack's size sets the indent. A key raises a flag that lets
 * the next value follow it on the same line, while any other value inside a container starts a
 * line of its own.
 */
#include "apps/korv/json_text.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace Korv::Cli {

// Needs an open container: with no level on the stack, back() is undefined, so a key may not be
// written at the top level.
void JsonText::NewElement() {
  Level& level = levels_.back();
  out_ += level.empty ? "\n" : ",\n";
  level.empty = false;
  out_.append(2 * levels_.size(), ' ');
}

void JsonText::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
  } else if (!levels_.empty()) {
    NewElement();
  }
}

void JsonText::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  levels_.emplace_back();
}

void JsonText::Close(char bracket) {
  // Read before the pop, since the level goes with it. An empty container closes on the line it
  // was opened on, giving {} or [].
  bool const empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
  }
  out_ += bracket;
}

void JsonText::Key(std::string_view key) {
  NewElement();
  Quoted(key);
  out_ += ": ";
  afterKey_ = true;
}

void JsonText::String(std::string_view text) {
  BeforeValue();
  Quoted(text);
}

void JsonText::Int(std::int64_t value) {
  BeforeValue();
  // The longest 64-bit value, the most negative, takes 20 characters, so to_chars cannot run out
  // of room.
  char digits[24];
  auto const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void JsonText::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonText::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonText::Quoted(std::string_view text) {
  // Plain ASCII needs no escaping; anything else is escaped by the JSON
  // library itself, so that both ways give the same text.
  bool plain = true;
  for (char const c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and compare wrongly.
    auto const byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out_ += '"';
    out_ += text;
    out_ += '"';
    return;
  }
  out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Korv::Cli
