// JsonText must give, byte for byte, what the JSON library's dump(2) gives
// for the same values, since korv deps --json switched from one to the other.

#include "apps/korv/json_text.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Korv::Cli::JsonText;
using Json = nlohmann::ordered_json;

// The replace handler is needed for the invalid UTF-8 samples: with the library's default handler
// dump throws on them instead of giving text to compare with.
std::string Dumped(Json const& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

TEST(JsonText, NestingAndEmptyContainersAsTheLibraryWritesThem) {
  std::string text;
  JsonText json(text);
  json.BeginObject();
  json.Key("none");
  json.BeginObject();
  json.EndObject();
  json.Key("list");
  json.BeginArray();
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  json.EndArray();
  json.EndObject();
  json.Int(-7);
  json.Null();
  json.Bool(true);
  json.BeginArray();
  json.BeginArray();
  json.Bool(false);
  json.EndArray();
  json.EndArray();
  json.EndArray();
  json.Key("n");
  // Does not fit in 32 bits, so a narrowing anywhere on the way to the text would show.
  json.Int(4'000'000'000);
  json.EndObject();
  Json expected;
  expected["none"] = Json::object();
  // The inner array holds an array, which makes the indent grow and shrink by two levels in a row.
  expected["list"] = Json::array({Json{{"files", Json::array()}}, -7, nullptr, true, Json::array({Json::array({false})})});
  expected["n"] = 4'000'000'000;
  EXPECT_EQ(text, Dumped(expected));
}

TEST(JsonText, StringsEscapedAsTheLibraryEscapesThem) {
  // Covers both ways through Quoted: plain text, the empty string and 0x7f are copied as they are,
  // while quotes, backslashes, control characters, valid UTF-8 and cut or bad sequences go to the
  // library.
  std::string const strings[] = {
      "plain/path d1.dwg",  "quote \" and back\\slash", "tab\tline\nfeed\r\x01\x1f", "\x7f",
      "Zeichnung \xc3\xa4\xc3\xb6 \xe2\x82\xac", "cut \xc3", "bad \xff\xfe byte", "",
  };
  for (std::string const& value : strings) {
    std::string text;
    JsonText json(text);
    json.BeginObject();
    // The same text serves as key and value, because both have to be escaped alike.
    json.Key(value);
    json.String(value);
    json.EndObject();
    EXPECT_EQ(text, Dumped(Json{{value, value}})) << value;
  }
}

}  // namespace
