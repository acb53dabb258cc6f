/*
 * Turns the text of a small drawing into DrawingContents in two passes, giving up with false at
 * the first thing it does not accept. In the first, the JSON parser drives PlainShape, which
 * tracks its place in the document on a stack and collects raw layers, blocks and entities;
 * entities hold numbers into one shared list of names. Check then validates the names, builds the
 * records and turns those numbers into positions in the layer and block lists, which must be
 * complete by then. ReadPlainDrawing runs the two in that order and empties the contents again on
 * failure.
 */
#include "host/db/plain_drawing_reader.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/drawing_checks.h"
#include "host/db/layer_table_record.h"
#include "host/db/symbol_table_record.h"
#include "host/util/strings.h"

namespace Korv::Db {
namespace {

using nlohmann::json;

// Larger files are read by the general reader: what this way saves is per
// file, and the general reader frees the text before it builds anything,
// which matters for a drawing of millions of entities.
constexpr std::size_t kMaxPlainFileSize = std::size_t{1} << 20;

// Marks an entity that named no layer or no block. Real values are positions in names, and a text
// within the size limit cannot hold enough names to reach this number.
constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();

std::wstring Wide(std::string const& utf8) { return Util::MakeWideString(std::string_view(utf8)); }

// The document as read, before any check but its shape.
struct RawLayer {
  std::string name;
  bool hasName = false;
  bool locked = false;
  bool erased = false;
};
// The members of an entity may come in any order, so whether type and block fit together is
// settled in Check, when the whole object is known.
struct RawEntity {
  bool blockReference = false;
  bool hasType = false;
  bool erased = false;
  std::uint32_t layer = kNoName;  // in names
  std::uint32_t block = kNoName;  // in names
};
struct RawBlock {
  std::string name;
  bool hasName = false;
  bool erased = false;
  // Set as the xref object opens. Check looks at path, overlay and unloaded only when this is set.
  bool hasXref = false;
  std::string path;
  bool hasPath = false;
  bool overlay = false;
  bool unloaded = false;
  std::vector<RawEntity> entities;
};

// Reads the text as the JSON library's parser hands it over, keeping only
// the plain shape; answers false (which stops the parser) for anything
// else.
class PlainShape {
 public:
  std::vector<RawLayer> layers;
  std::vector<RawBlock> blocks;
  // Holds each spelling once, in order of first use; NameOf hands out the positions.
  std::vector<std::string> names;  // of layers and blocks, as entities name them

  // Whether the document had its format, version, layers and blocks.
  bool Whole() const { return Seen(root_, kFormat) && Seen(root_, kVersion) && Seen(root_, kLayers) && Seen(root_, kBlocks); }

  bool null() { return false; }
  bool boolean(bool value) {
    switch (Top()) {
      case Place::kLayer:
        if (key_ == kLocked) return Set(layers.back().locked, value);
        return key_ == kErased && Set(layers.back().erased, value);
      case Place::kBlock:
        return key_ == kErased && Set(blocks.back().erased, value);
      case Place::kXref:
        if (key_ == kOverlay) return Set(blocks.back().overlay, value);
        return key_ == kUnloaded && Set(blocks.back().unloaded, value);
      case Place::kEntity:
        return key_ == kErased && Set(blocks.back().entities.back().erased, value);
      default:
        return false;
    }
  }
  bool number_integer(json::number_integer_t value) { return Version(value); }
  // Compared while still unsigned: a number too large for the signed type could otherwise come out
  // of the cast as a negative one.
  bool number_unsigned(json::number_unsigned_t value) {
    return value <= static_cast<json::number_unsigned_t>(kDrawingFormatVersion) &&
           Version(static_cast<json::number_integer_t>(value));
  }
  // A version written as 1.0 arrives here and not as an integer, so it is refused although its
  // value is whole.
  bool number_float(json::number_float_t, std::string const&) { return false; }
  bool binary(json::binary_t&) { return false; }
  bool string(std::string& value) {
    switch (Top()) {
      case Place::kRoot:
        return key_ == kFormat && value == kDrawingFormatName;
      case Place::kLayer:
        if (key_ != kName) return false;
        layers.back().name = std::move(value);
        layers.back().hasName = true;
        return true;
      case Place::kBlock:
        if (key_ != kName) return false;
        blocks.back().name = std::move(value);
        blocks.back().hasName = true;
        return true;
      case Place::kXref:
        if (key_ != kPath) return false;
        blocks.back().path = std::move(value);
        blocks.back().hasPath = true;
        return true;
      case Place::kEntity: {
        RawEntity& entity = blocks.back().entities.back();
        if (key_ == kType) {
          if (value != "entity" && value != "blockReference") return false;
          entity.blockReference = value == "blockReference";
          entity.hasType = true;
          return true;
        }
        if (key_ == kLayer) return (entity.layer = NameOf(std::move(value))), true;
        if (key_ == kBlock) return (entity.block = NameOf(std::move(value))), true;
        return false;
      }
      default:
        return false;
    }
  }

  bool start_object(std::size_t) {
    switch (Top()) {
      case Place::kNone:
        // After the root closes the stack is empty again, so the place alone could not tell a
        // second outermost object from the first.
        if (opened_) return false;
        opened_ = true;
        return Push(Place::kRoot);
      case Place::kLayers:
        layers.emplace_back();
        return Push(Place::kLayer);
      case Place::kBlocks:
        blocks.emplace_back();
        return Push(Place::kBlock);
      case Place::kBlock:
        if (key_ != kXref) return false;
        blocks.back().hasXref = true;
        return Push(Place::kXref);
      case Place::kEntities:
        blocks.back().entities.emplace_back();
        return Push(Place::kEntity);
      default:
        return false;
    }
  }
  bool end_object() {
    // Required members can be checked only as the object closes, since they may come last in it.
    // The root passes through the default branch; Whole judges it after the parse.
    switch (Top()) {
      case Place::kLayer:
        if (!layers.back().hasName) return false;
        break;
      case Place::kBlock:
        if (!blocks.back().hasName) return false;
        break;
      case Place::kXref:
        if (!blocks.back().hasPath) return false;
        break;
      case Place::kEntity:
        if (!blocks.back().entities.back().hasType) return false;
        break;
      default:
        break;
    }
    return Pop();
  }
  bool start_array(std::size_t) {
    if (Top() == Place::kRoot && key_ == kLayers) return Push(Place::kLayers);
    if (Top() == Place::kRoot && key_ == kBlocks) return Push(Place::kBlocks);
    // Only an empty list gets through: with this place on top, every handler for a value, an
    // object or an array answers false.
    if (Top() == Place::kRoot && key_ == kNamedObjects) return Push(Place::kNamedObjects);
    if (Top() == Place::kBlock && key_ == kEntities) return Push(Place::kEntities);
    return false;
  }
  bool end_array() { return Pop(); }

  bool key(std::string& name) {
    Key const key = KeyOf(name);
    if (key == kUnknown || !Allowed(Top(), key)) return false;
    // Refers to the top frame, so the marks belong to this one object: two layers may each have a
    // name, but one layer may not have two.
    std::uint32_t& seen = stack_.back().seen;
    if (Seen(seen, key)) return false;  // named twice: the general reader says so
    seen |= Bit(key);
    // Copied out because the root's frame has been popped by the time Whole asks.
    if (Top() == Place::kRoot) root_ = seen;
    key_ = key;
    return true;
  }

  bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) { return false; }

 private:
  // Scoped, so that Place::kLayers (inside the list) and the key kLayers (the member's name) can
  // stand side by side.
  enum class Place : std::uint8_t {
    kNone, kRoot, kLayers, kLayer, kBlocks, kBlock, kXref, kEntities, kEntity, kNamedObjects
  };
  // The values are bit positions for Bit, so the keys that get marked must stay below 32. kName is
  // 5, for instance, and its mark is 32.
  enum Key : std::uint8_t {
    kFormat, kVersion, kLayers, kBlocks, kNamedObjects,
    kName, kLocked, kErased, kXref, kEntities, kPath, kOverlay, kUnloaded, kType, kLayer, kBlock,
    kUnknown
  };
  struct Frame {
    Place place;
    std::uint32_t seen = 0;  // the members read so far
  };

  static constexpr std::uint32_t Bit(Key key) { return std::uint32_t{1} << key; }
  static bool Seen(std::uint32_t seen, Key key) { return (seen & Bit(key)) != 0; }

  static Key KeyOf(std::string_view name) {
    static constexpr std::pair<std::string_view, Key> kKeys[] = {
        {"format", kFormat}, {"version", kVersion}, {"layers", kLayers}, {"blocks", kBlocks},
        {"namedObjects", kNamedObjects}, {"name", kName}, {"locked", kLocked}, {"erased", kErased},
        {"xref", kXref}, {"entities", kEntities}, {"path", kPath}, {"overlay", kOverlay},
        {"unloaded", kUnloaded}, {"type", kType}, {"layer", kLayer}, {"block", kBlock}};
    for (auto const& [text, key] : kKeys) {
      if (name.size() == text.size() && name == text) return key;
    }
    return kUnknown;
  }
  // The members each object of the plain shape may have.
  static bool Allowed(Place place, Key key) {
    switch (place) {
      case Place::kRoot:
        return key == kFormat || key == kVersion || key == kLayers || key == kBlocks || key == kNamedObjects;
      case Place::kLayer:
        return key == kName || key == kLocked || key == kErased;
      case Place::kBlock:
        return key == kName || key == kXref || key == kErased || key == kEntities;
      case Place::kXref:
        return key == kPath || key == kOverlay || key == kUnloaded;
      case Place::kEntity:
        return key == kType || key == kLayer || key == kBlock || key == kErased;
      default:
        return false;
    }
  }

  Place Top() const { return stack_.empty() ? Place::kNone : stack_.back().place; }
  bool Push(Place place) {
    stack_.push_back({place, 0});
    return true;
  }
  // The parser closes only what it opened, and each opening let through has pushed one frame, so
  // there is a frame to pop.
  bool Pop() {
    stack_.pop_back();
    return true;
  }
  // Returns true so that a handler can end its test of the key with the assignment.
  static bool Set(bool& field, bool value) {
    field = value;
    return true;
  }
  bool Version(json::number_integer_t value) {
    return Top() == Place::kRoot && key_ == kVersion && value >= kOldestDrawingFormatVersion &&
           value <= kDrawingFormatVersion;
  }
  std::uint32_t NameOf(std::string&& name) {
    // The number offered is the next free position in names, and it is used only if the name is
    // new: "A", "B", "A" give 0, 1, 0. The map copies the name as its key, which leaves the string
    // free to be moved into names afterwards.
    auto const [found, added] = nameIndex_.try_emplace(name, static_cast<std::uint32_t>(names.size()));
    if (added) names.push_back(std::move(name));
    return found->second;
  }

  std::vector<Frame> stack_;
  Key key_ = kUnknown;  // the member whose value comes next
  // The root's marks. Format, version, layers and blocks are bits 0 to 3, so a root with just
  // these four ends at 15, and at 31 with namedObjects.
  std::uint32_t root_ = 0;
  bool opened_ = false;
  std::unordered_map<std::string, std::uint32_t> nameIndex_;
};

// Checks the shape read as the general reader checks such a document, and
// fills `contents`; false at the first fault.
bool Check(PlainShape& shape, DrawingContents& contents) {
  NameIndex layers;
  layers.Reserve(shape.layers.size());
  contents.layers.reserve(shape.layers.size());
  for (std::size_t i = 0; i < shape.layers.size(); ++i) {
    RawLayer const& raw = shape.layers[i];
    DrawingContents::Layer layer;
    layer.name = Wide(raw.name);
    if (!KrDbSymbolTableRecord::IsValidName(layer.name)) return false;
    layer.locked = raw.locked;
    layer.erased = raw.erased;
    layer.record = std::make_unique<KrDbLayerTableRecord>();
    if (layer.record->setName(layer.name.c_str()) != eOk) return false;
    if (layer.record->setIsLocked(layer.locked) != eOk) return false;
    // The position i is also the layer's place in contents.layers, because a refused layer ends
    // the function and leaves no gap. Entities later store this position.
    if (!layers.Add(layer.name, i, layer.erased)) return false;
    contents.layers.push_back(std::move(layer));
  }
  if (!layers.HasLive(KrDbDatabase::kLayerZero)) return false;

  NameIndex blocks;
  blocks.Reserve(shape.blocks.size());
  contents.blocks.reserve(shape.blocks.size());
  for (std::size_t i = 0; i < shape.blocks.size(); ++i) {
    RawBlock const& raw = shape.blocks[i];
    DrawingContents::Block block;
    block.name = Wide(raw.name);
    if (!KrDbSymbolTableRecord::IsValidName(block.name)) return false;
    block.erased = raw.erased;
    if (raw.hasXref) {
      block.path = Wide(raw.path);
      if (block.path.empty() || SavedPathFault(block.path)) return false;
      block.overlay = raw.overlay;
      block.unloaded = raw.unloaded;
      // An attached drawing may have an entities list, but only an empty one.
      if (!raw.entities.empty()) return false;
    }
    block.record = std::make_unique<KrDbBlockTableRecord>();
    // Blocks without an xref pass through the same setters, with an empty path and both flags
    // false.
    if (block.record->setName(block.name.c_str()) != eOk || block.record->setPathName(block.path.c_str()) != eOk ||
        block.record->setIsOverlay(block.overlay) != eOk || block.record->setIsUnloaded(block.unloaded) != eOk) {
      return false;
    }
    if (!blocks.Add(block.name, i, block.erased)) return false;
    contents.blocks.push_back(std::move(block));
  }
  if (!blocks.HasLive(KrDbDatabase::kModelSpace)) return false;

  // A name, once resolved, is not looked up again.
  std::vector<std::ptrdiff_t> layerOfName(shape.names.size(), -2);
  // Kept apart from the layers' answers because the same name may stand for a layer and a block at
  // different positions.
  std::vector<std::ptrdiff_t> blockOfName(shape.names.size(), -2);
  auto resolve = [&](std::vector<std::ptrdiff_t>& cache, NameIndex const& index, std::uint32_t name) {
    // The value -2 means not looked up yet. The callers take any negative answer as a missing name
    // and give up.
    if (cache[name] == -2) cache[name] = index.Find(Wide(shape.names[name]));
    return cache[name];
  };
  std::ptrdiff_t const layerZero = layers.Find(KrDbDatabase::kLayerZero);
  // Starts only when all blocks are indexed, since an entity may refer to one further down. With
  // blocks *Model_Space, A and B, a reference to B inside A gets position 2.
  for (std::size_t b = 0; b < shape.blocks.size(); ++b) {
    for (RawEntity const& raw : shape.blocks[b].entities) {
      DrawingContents::Entity entity;
      if (raw.blockReference) {
        // A block reference must name its block, and a plain entity must not name one.
        if (raw.block == kNoName) return false;
        std::ptrdiff_t const target = resolve(blockOfName, blocks, raw.block);
        if (target < 0) return false;
        entity.kind = DrawingContents::Entity::Kind::kBlockReference;
        entity.block = static_cast<std::uint32_t>(target);
      } else if (raw.block != kNoName) {
        return false;
      }
      // An entity that names no layer goes on layer zero, which HasLive has already required.
      std::ptrdiff_t const layer = raw.layer == kNoName ? layerZero : resolve(layerOfName, layers, raw.layer);
      if (layer < 0) return false;
      entity.layer = static_cast<std::uint32_t>(layer);
      entity.erased = raw.erased;
      contents.blocks[b].entities.push_back(std::move(entity));
    }
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity until the shape goes.
    std::vector<RawEntity>().swap(shape.blocks[b].entities);
  }
  // Comes last because it works on the filled contents, with each reference's block resolved.
  return !FindSelfInsertion(contents);
}

}  // namespace

bool ReadPlainDrawing(std::string_view text, DrawingContents& contents) {
  // Done before the size test so that this early return, too, leaves nothing of what the caller
  // passed in.
  contents = DrawingContents();
  // A text of exactly 1048576 bytes is still taken; one byte more is not.
  if (text.size() > kMaxPlainFileSize) return false;
  PlainShape shape;
  // The last argument makes the parser insist on the end of the text after the root, so anything
  // but white space there fails. Whole must hold before Check runs.
  if (!json::sax_parse(text.begin(), text.end(), &shape, json::input_format_t::json, true) || !shape.Whole() ||
      !Check(shape, contents)) {
    // Check fills the contents as it goes, so a fault in a late entity would otherwise leave the
    // layers and blocks before it behind.
    contents = DrawingContents();
    return false;
  }
  return true;
}

}  // namespace Korv::Db
