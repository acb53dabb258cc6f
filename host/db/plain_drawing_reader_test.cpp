/*
 * Runs a table of small drawings through the quick reader, the usual entry ParseDrawing and the
 * general reader. Each case states whether the quick reader takes the text; the test then requires
 * the usual entry and the general reader to agree on status, message and contents. Drawing and
 * Model assemble the JSON from pieces, so that most cases show just the part that matters, and
 * Described turns the contents into text so that they can be compared in one step.
 */
#include "host/db/plain_drawing_reader.h"

#include <string>

#include <gtest/gtest.h>

#include "host/db/block_table_record.h"
#include "host/db/layer_table_record.h"
#include "host/db/drawing_file.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"

namespace {

// One row of the table. The name also becomes part of the test's name, so it must be unique and
// keep to letters, digits and underscores.
struct PlainCase {
  const char* name;
  std::string text;
  bool plain;  // the quick way takes it
};
// GoogleTest finds this by argument type and prints the case's name in place of the bytes of the
// struct.
void PrintTo(PlainCase const& c, std::ostream* out) { *out << c.name; }

// Puts extra right after the closing bracket of the blocks, so it must bring its own leading
// comma. The version is fixed at 1; cases that need another write out the whole document.
std::string Drawing(std::string const& layers, std::string const& blocks, std::string const& extra = "") {
  return R"({"format": "korv-drawing", "version": 1, "layers": [)" + layers + R"(], "blocks": [)" + blocks + "]" +
         extra + "}";
}
// This layer and the model space below are the least a drawing needs to be accepted, as the bare
// case shows.
std::string const kLayer0 = R"({"name": "0"})";
std::string const kModel = R"({"name": "*Model_Space"})";
// The model space with entities, given as JSON objects separated by commas; used in place of
// kModel, since two live blocks of that name would clash.
std::string Model(std::string const& entities) {
  return R"({"name": "*Model_Space", "entities": [)" + entities + "]}";
}

// What a drawing as read holds, as text to compare.
std::string Described(Korv::Db::DrawingContents const& contents) {
  std::string text;
  for (auto const& layer : contents.layers) {
    // Prints the name from the layer and again from its record, so a record that was given another
    // name shows up as a difference.
    text += "layer " + Util::MakeNarrowString(layer.name) + (layer.locked ? " locked" : "") +
            (layer.erased ? " erased" : "") + " record " + Util::MakeNarrowString(layer.record->name()) + "\n";
  }
  for (auto const& block : contents.blocks) {
    text += "block " + Util::MakeNarrowString(block.name) + " path " + Util::MakeNarrowString(block.path) +
            (block.overlay ? " overlay" : "") + (block.unloaded ? " unloaded" : "") + (block.erased ? " erased" : "") +
            " record " + Util::MakeNarrowString(block.record->name()) + " " +
            Util::MakeNarrowString(block.record->pathName()) + "\n";
    for (auto const& entity : block.entities) {
      // Layer and block appear as positions in their lists, which shows what each name was
      // resolved to. The id, reactors and made marks appear only when set; the quick reader sets
      // none of them.
      text += "  entity " + std::to_string(static_cast<int>(entity.kind)) + " layer " + std::to_string(entity.layer) +
              " block " + std::to_string(entity.block) + (entity.erased ? " erased" : "") +
              (entity.id.isNull() ? "" : " id") + (entity.reactors.empty() ? "" : " reactors") +
              (entity.made ? " made" : "") + "\n";
    }
  }
  text += "named objects " + std::to_string(contents.namedObjects.size()) + (contents.preview ? " preview" : "");
  return text;
}

class PlainDrawings : public Korv::Testing::LedgerTest, public ::testing::WithParamInterface<PlainCase> {};

// Whichever way a file is read, the answer is the same: the same status and
// message, or the same contents.
TEST_P(PlainDrawings, ReadAsTheGeneralReaderReadsThem) {
  PlainCase const& c = GetParam();
  Korv::Db::DrawingContents quick;
  // Settles only which way the text goes. False does not mean a faulty file: it also covers sound
  // ones of another shape.
  EXPECT_EQ(Korv::Db::ReadPlainDrawing(c.text, quick), c.plain);

  Korv::Db::DrawingContents contents;
  std::wstring error;
  Korv::ErrorStatus const status = Korv::Db::ParseDrawing(c.text, L"Z:\\a.dwg", contents, error);
  Korv::Db::DrawingContents general;
  std::wstring generalError;
  // The yardstick: the same text and path as above, but read by the general reader whatever the
  // shape.
  Korv::ErrorStatus const generalStatus = Korv::Db::ParseDrawingGenerally(c.text, L"Z:\\a.dwg", general, generalError);
  EXPECT_EQ(status, generalStatus);
  EXPECT_EQ(Util::MakeNarrowString(error), Util::MakeNarrowString(generalError));
  // Two readers that failed alike would pass the comparisons above, so a plain case must also
  // succeed.
  if (c.plain) {
    EXPECT_EQ(status, Korv::eOk);
  }
  // Compared after failures too, so both ways must leave the same contents behind.
  EXPECT_EQ(Described(contents), Described(general));
}

// Some rows turn on how names resolve. In members_in_any_order the entity comes before the layers
// and names "A", which finds layer "a" at position 0. In erased_and_live_names, "d" must give
// block 2, the live one, and not the erased "D" at 1. In attached_drawings_and_flags an entity
// sits on the erased layer "Wälls", spelled in capitals. The large row adds only spaces, which
// JSON allows after the root, so size alone turns it away. Rows for faults otherwise keep the rest
// of the drawing acceptable where they can, so that the fault named is what decides.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainDrawings,
    ::testing::Values(
        PlainCase{"bare", Drawing(kLayer0, kModel), true},
        PlainCase{"members_in_any_order",
                  R"({"blocks": [{"entities": [{"layer": "A", "type": "entity"}], "name": "*Model_Space"}],
                      "layers": [{"locked": true, "name": "a"}, {"name": "0"}], "version": 2, "format": "korv-drawing",
                      "namedObjects": []})",
                  true},
        PlainCase{"attached_drawings_and_flags",
                  Drawing(kLayer0 + R"(, {"name": "Wälls", "locked": true, "erased": true})",
                          Model(R"({"type": "blockReference", "block": "site"}, {"type": "entity", "layer": "WÄLLS", "erased": true})") +
                              R"(, {"name": "Site", "xref": {"path": "..\\site.dwg", "overlay": true, "unloaded": true}, "entities": []},
                                   {"name": "Gone", "erased": true, "xref": {"path": "gone.dwg"}})"),
                  true},
        // A name erased and live: the live one is found first.
        PlainCase{"erased_and_live_names",
                  Drawing(kLayer0, Model(R"({"type": "blockReference", "block": "d"})") +
                                       R"(, {"name": "D", "erased": true}, {"name": "d", "entities": [{"type": "entity"}]})"),
                  true},
        PlainCase{"inserted_blocks_nest",
                  Drawing(kLayer0, Model(R"({"type": "blockReference", "block": "A"})") +
                                       R"(, {"name": "A", "entities": [{"type": "blockReference", "block": "B"}]}, {"name": "B"})"),
                  true},
        // Faults: the quick way gives up, the general reader says why.
        PlainCase{"not_json", R"({"format": "korv-drawing", "version": ])", false},
        PlainCase{"version_as_text", R"({"format": "korv-drawing", "version": "1", "layers": [], "blocks": []})", false},
        PlainCase{"version_with_a_point",
                  R"({"format": "korv-drawing", "version": 1.0, "layers": [{"name": "0"}], "blocks": [{"name": "*Model_Space"}]})",
                  false},
        PlainCase{"no_version", R"({"format": "korv-drawing", "layers": [{"name": "0"}], "blocks": [{"name": "*Model_Space"}]})", false},
        PlainCase{"no_layers", R"({"format": "korv-drawing", "version": 1, "blocks": [{"name": "*Model_Space"}]})", false},
        PlainCase{"layers_not_a_list", R"({"format": "korv-drawing", "version": 1, "layers": {}, "blocks": []})", false},
        PlainCase{"layer_without_name", Drawing(kLayer0 + R"(, {"locked": true})", kModel), false},
        PlainCase{"xref_null", Drawing(kLayer0, kModel + R"(, {"name": "S", "xref": null})"), false},
        PlainCase{"xref_without_path", Drawing(kLayer0, kModel + R"(, {"name": "S", "xref": {"overlay": true}})"), false},
        PlainCase{"xref_empty_path", Drawing(kLayer0, kModel + R"(, {"name": "S", "xref": {"path": ""}})"), false},
        PlainCase{"entities_not_a_list", Drawing(kLayer0, R"({"name": "*Model_Space", "entities": {}})"), false},
        PlainCase{"entity_without_type", Drawing(kLayer0, Model(R"({"layer": "0"})")), false},
        PlainCase{"erased_as_number", Drawing(kLayer0, Model(R"({"type": "entity", "erased": 1})")), false},
        PlainCase{"duplicate_name_member", Drawing(R"({"name": "0", "name": "0"})", kModel), false},
        PlainCase{"duplicate_layer", Drawing(kLayer0 + R"(, {"name": "a"}, {"name": "A"})", kModel), false},
        PlainCase{"layer_zero_erased", Drawing(R"({"name": "0", "erased": true})", kModel), false},
        PlainCase{"model_space_erased", Drawing(kLayer0, R"({"name": "*Model_Space", "erased": true})"), false},
        PlainCase{"missing_layer", Drawing(kLayer0, Model(R"({"type": "entity", "layer": "L"})")), false},
        PlainCase{"self_insertion",
                  Drawing(kLayer0, kModel + R"(, {"name": "A", "entities": [{"type": "blockReference", "block": "a"}]})"),
                  false},
        PlainCase{"trailing_text", Drawing(kLayer0, kModel) + " x", false},
        // Other shapes: read by the general reader alone.
        PlainCase{"named_objects", Drawing(kLayer0, kModel, R"(, "namedObjects": [{"key": "D", "class": "KrDbDictionary"}])"),
                  false},
        PlainCase{"preview", Drawing(kLayer0, kModel, R"(, "preview": {"width": 1, "height": 1, "pixels": [4278190080]})"),
                  false},
        PlainCase{"handles", R"({"format": "korv-drawing", "version": 2, "layers": [{"name": "0"}],
                                "blocks": [{"name": "*Model_Space", "entities": [{"type": "entity", "handle": "1A"}]}]})",
                  false},
        PlainCase{"large", Drawing(kLayer0, kModel) + std::string((1 << 20) + 1, ' '), false}),
    [](::testing::TestParamInfo<PlainCase> const& param) { return std::string(param.param.name); });

}  // namespace
