#include "host/db/drawing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/drawing_checks.h"
#include "host/db/dwg_filer.h"
#include "host/db/entity.h"
#include "host/db/layer_table.h"
#include "host/db/symbol_table_record.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/db/plain_drawing_reader.h"
#include "host/db/strict_json.h"
#include "host/platform/folder_handle_cache.h"
#include "host/platform/path_mapping.h"
#include "host/rx/rx_class.h"
#include "host/platform/case_fold.h"
#include "host/util/strings.h"

namespace Korv::Db {
namespace {

using nlohmann::json;

// Deeper documents are refused while they are parsed: nothing a drawing
// holds nests this deep, and the limit keeps every walk of the document
// (ours and the JSON library's) far from the stack's end.
constexpr int kMaxDepth = 64;
// A drawing file larger than this is refused unread.
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 31;

std::wstring Wide(std::string const& utf8) { return Util::MakeWideString(std::string_view(utf8)); }
std::string Narrow(std::wstring const& wide) { return Util::MakeNarrowString(std::wstring_view(wide)); }


// A fault in the document: where (a JSON pointer) and what.
struct Fault {
  ErrorStatus status;
  std::string place;
  std::string cause;
};

[[noreturn]] void Refuse(std::string place, std::string cause, ErrorStatus status = eDrawingFileInvalid) {
  throw Fault{status, std::move(place), std::move(cause)};
}

std::string Quote(std::wstring const& text) { return json(Narrow(text)).dump(); }

// Reads the members of one JSON object, refusing unknown ones and wrong
// types, so that a typo in a hand-written file is reported, not ignored.
// The members are found once, as they are checked against the known
// names, so that asking for one looks through those few names rather than
// the object.
class Members {
 public:
  static constexpr std::size_t kMaxKnown = 10;

  Members(json const& value, std::string place, std::initializer_list<const char*> known)
      : value_(value), place_(std::move(place)), known_(known.size()) {
    assert(known.size() <= kMaxKnown);
    if (!value_.is_object()) Refuse(place_, "expected an object");
    std::copy(known.begin(), known.end(), names_.begin());
    for (auto const& [name, member] : value_.get_ref<json::object_t const&>()) {
      std::size_t const at = IndexOf(name);
      if (at == known_) Refuse(place_ + "/" + name, "unknown member");
      values_[at] = &member;
    }
  }

  std::string const& place() const { return place_; }
  std::string At(const char* name) const { return place_ + "/" + name; }
  bool Has(const char* name) const { return Find(name) != nullptr; }

  json const& Get(const char* name) const {
    json const* const value = Find(name);
    if (value == nullptr) Refuse(place_, std::string("missing member \"") + name + "\"");
    return *value;
  }
  std::wstring String(const char* name) const {
    json const& value = Get(name);
    if (!value.is_string()) Refuse(At(name), "expected a string");
    return Wide(value.get_ref<std::string const&>());
  }
  std::wstring String(const char* name, std::wstring fallback) const {
    return Has(name) ? String(name) : std::move(fallback);
  }
  bool Bool(const char* name, bool fallback) const {
    json const* const value = Find(name);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) Refuse(At(name), "expected true or false");
    return value->get<bool>();
  }
  json const& Array(const char* name, bool required) const {
    static json const empty = json::array();
    json const* const value = Find(name);
    if (value == nullptr) {
      if (required) Refuse(place_, std::string("missing member \"") + name + "\"");
      return empty;
    }
    if (!value->is_array()) Refuse(At(name), "expected an array");
    return *value;
  }

 private:
  std::size_t IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < known_; ++i) {
      if (name == names_[i]) return i;
    }
    return known_;
  }
  // Null when the object has no such member (or the name is not a known one).
  json const* Find(const char* name) const {
    for (std::size_t i = 0; i < known_; ++i) {
      if (names_[i] == name || std::strcmp(names_[i], name) == 0) return values_[i];
    }
    return nullptr;
  }

  json const& value_;
  std::string place_;
  std::size_t known_;
  std::array<const char*, kMaxKnown> names_{};
  std::array<json const*, kMaxKnown> values_{};
};


// Checks take the member rather than its place, which is made only for a
// fault: a drawing of many records would otherwise build a string per check.
void CheckName(std::wstring const& name, Members const& m, const char* member) {
  if (!KrDbSymbolTableRecord::IsValidName(name)) Refuse(m.At(member), "not a valid name: " + Quote(name));
}

// A saved path that a drawing file may hold (SavedPathFault).
void CheckPath(std::wstring const& path, Members const& m, const char* member) {
  if (std::optional<std::string> const fault = SavedPathFault(path)) {
    Refuse(m.At(member), path.size() > Korv::Platform::kMaxPathLength ? *fault : *fault + ": " + Quote(path));
  }
}

// What a record's setter answers while the file is checked: any failure
// refuses the file, at the place of the value.
void Set(ErrorStatus status, Members const& m, const char* member) {
  if (status != eOk) Refuse(m.At(member), "the host refuses this value (status " + std::to_string(status) + ")");
}

// The entities of the blocks, taken from the reader one at a time as they
// are read (a drawing may hold millions, and a document tree of them would
// take many times the file's size). An entity of the usual shape is kept in
// a few bytes, its names shared; any other is kept as it was read and
// checked member by member like the rest of the document.
class EntityStore : public JsonElementSink {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  enum class Type : std::uint8_t { kEntity, kBlockReference };
  struct Entry {
    std::uint32_t layer = kNone;     // a name, or kNone when not given
    std::uint32_t block = kNone;     // a name, or kNone when not given
    std::uint32_t handle = kNone;    // in handles_
    std::uint32_t asRead = kNone;    // in asRead_: not of the usual shape
    Type type = Type::kEntity;
    std::int8_t erased = -1;         // -1 not given
  };

  bool Takes(std::vector<std::string> const& path) override {
    // /blocks/<position>/entities
    if (path.size() != 3 || path[0] != "blocks" || path[2] != "entities") return false;
    block_ = static_cast<std::size_t>(std::stoull(path[1]));
    if (blocks_.size() <= block_) blocks_.resize(block_ + 1);
    return true;
  }
  void Take(json&& element) override { blocks_[block_].push_back(Keep(std::move(element))); }

  std::vector<Entry> const& Of(std::size_t block) const {
    static std::vector<Entry> const none;
    return block < blocks_.size() ? blocks_[block] : none;
  }
  std::string const& Name(std::uint32_t name) const { return names_[name]; }
  std::size_t NameCount() const { return names_.size(); }
  std::string const& Handle(Entry const& entry) const { return handles_[entry.handle]; }
  json const& AsRead(Entry const& entry) const { return asRead_[entry.asRead]; }
  // Frees a block's entries once they are checked.
  void Release(std::size_t block) {
    if (block < blocks_.size()) std::vector<Entry>().swap(blocks_[block]);
  }

 private:
  Entry Keep(json&& element) {
    Entry entry;
    bool usual = element.is_object();
    if (usual) {
      for (auto const& [member, value] : element.items()) {
        // The text itself is compared: comparing a json value with a literal
        // makes a json of the literal, whose allocation may fail where no
        // exception may leave.
        if (member == "type" && value.is_string() && value.get_ref<std::string const&>() == "entity") {
          entry.type = Type::kEntity;
        } else if (member == "type" && value.is_string() && value.get_ref<std::string const&>() == "blockReference") {
          entry.type = Type::kBlockReference;
        } else if (member == "layer" && value.is_string()) {
          entry.layer = NameOf(value.get_ref<std::string const&>());
        } else if (member == "block" && value.is_string()) {
          entry.block = NameOf(value.get_ref<std::string const&>());
        } else if (member == "erased" && value.is_boolean()) {
          entry.erased = value.get<bool>() ? 1 : 0;
        } else if (member == "handle" && value.is_string()) {
          entry.handle = static_cast<std::uint32_t>(handles_.size());
          handles_.push_back(value.get<std::string>());
        } else {
          usual = false;
          break;
        }
      }
      usual = usual && element.contains("type");
    }
    if (!usual) {
      if (entry.handle != kNone) handles_.pop_back();
      entry = Entry();
      entry.asRead = static_cast<std::uint32_t>(asRead_.size());
      asRead_.push_back(std::move(element));
    }
    return entry;
  }
  std::uint32_t NameOf(std::string const& name) {
    auto const [found, added] = nameIndex_.emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    return found->second;
  }

  std::size_t block_ = 0;
  std::vector<std::vector<Entry>> blocks_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> nameIndex_;
  std::vector<std::string> handles_;
  std::vector<json> asRead_;
};

// Handles name the objects that other objects refer to (filed object ids,
// persistent reactor lists): a hexadecimal number, unique in the file. Each
// is given a reserved id before any object is made, so that an object's
// items can name one that is made after it.
class Handles {
 public:
  // Collects every "handle" member of the entities and named objects.
  void Collect(json const& document, EntityStore const& entities) {
    if (auto const blocks = document.find("blocks"); blocks != document.end() && blocks->is_array()) {
      for (std::size_t b = 0; b < blocks->size(); ++b) {
        std::vector<EntityStore::Entry> const& list = entities.Of(b);
        for (std::size_t e = 0; e < list.size(); ++e) {
          EntityStore::Entry const& entry = list[e];
          if (entry.asRead != EntityStore::kNone) {
            Add(entities.AsRead(entry), "/blocks/" + std::to_string(b) + "/entities/" + std::to_string(e));
          } else if (entry.handle != EntityStore::kNone) {
            Add(entities.Handle(entry), [&] { return "/blocks/" + std::to_string(b) + "/entities/" + std::to_string(e); });
          }
        }
      }
    }
    if (auto const named = document.find("namedObjects"); named != document.end()) {
      CollectObjects(*named, "/namedObjects");
    }
  }

  // The reserved id of a handle; refuses one that names no object.
  KrDbObjectId Find(json const& handle, std::string const& place) const {
    if (!handle.is_string()) Refuse(place, "expected a handle, a hexadecimal number in a string");
    auto const found = ids_.find(Normal(handle.get<std::string>(), place));
    if (found == ids_.end()) Refuse(place, "no object has the handle " + handle.dump());
    return found->second;
  }
  // The reserved id of the object at `place`, null when it has no handle.
  KrDbObjectId Own(json const& value) const {
    auto const handle = value.is_object() ? value.find("handle") : value.end();
    if (!value.is_object() || handle == value.end()) return KrDbObjectId();
    return ids_.at(Normal(handle->get<std::string>(), ""));
  }
  // The reserved id of a handle that Collect() has taken.
  KrDbObjectId Own(std::string const& handle) const { return ids_.at(Normal(handle, "")); }

 private:
  // The handle without leading zeros, in upper case; none for text that is
  // no handle.
  static std::optional<std::string> NormalOrNone(std::string const& text) {
    bool const hex = !text.empty() && text.size() <= 16 &&
                     text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
                     text.find_first_not_of('0') != std::string::npos;
    if (!hex) return std::nullopt;
    std::string normal = text.substr(text.find_first_not_of('0'));
    for (char& c : normal) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return normal;
  }
  static std::string Normal(std::string const& text, std::string const& place) {
    std::optional<std::string> normal = NormalOrNone(text);
    if (!normal) Refuse(place, "not a handle: " + json(text).dump() + " (a hexadecimal number, not zero)");
    return std::move(*normal);
  }

  void Add(json const& value, std::string const& place) {
    if (!value.is_object()) return;
    auto const handle = value.find("handle");
    if (handle == value.end()) return;
    if (!handle->is_string()) Refuse(place + "/handle", "expected a handle, a hexadecimal number in a string");
    Add(handle->get_ref<std::string const&>(), [&] { return place; });
  }
  // `place` makes the place of the object, only for a fault.
  template <typename Place>
  void Add(std::string const& handle, Place const& place) {
    std::optional<std::string> normal = NormalOrNone(handle);
    if (!normal) normal = Normal(handle, place() + "/handle");
    if (!ids_.emplace(std::move(*normal), Korv::Db::ObjectTable::Reserve()).second) {
      Refuse(place() + "/handle", "duplicate handle " + json(handle).dump());
    }
  }

  void CollectObjects(json const& list, std::string const& place) {
    if (!list.is_array()) return;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string const at = place + "/" + std::to_string(i);
      Add(list[i], at);
      if (list[i].is_object()) {
        if (auto const entries = list[i].find("entries"); entries != list[i].end()) {
          CollectObjects(*entries, at + "/entries");
        }
      }
    }
  }

  std::unordered_map<std::string, KrDbObjectId> ids_;
};

// What the version of the file being read allows.
struct Dialect {
  int version = kDrawingFormatVersion;
  Handles const* handles = nullptr;
  bool HasHandles() const { return version >= 2; }
};

std::vector<KrDbObjectId> ReadReactors(Members const& m, Dialect const& dialect) {
  std::vector<KrDbObjectId> reactors;
  json const& list = m.Array("reactors", false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    reactors.push_back(dialect.handles->Find(list[i], m.At("reactors") + "/" + std::to_string(i)));
  }
  return reactors;
}

// Filed items: [{"int32": 3}, {"string": "a"}, {"id": "1F"}, ...].
void ReadItems(json const& items, std::string const& place, KrDbMemoryFiler& filer, Dialect const& dialect) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string const at = place + "/" + std::to_string(i);
    json const& item = items[i];
    if (!item.is_object() || item.size() != 1) Refuse(at, "expected an object with one member, the item's kind");
    std::string const& kind = item.begin().key();
    json const& value = item.begin().value();
    std::string const valueAt = at + "/" + kind;
    auto integer = [&](long long low, unsigned long long high) -> long long {
      if (value.is_number_unsigned()) {
        auto const v = value.get<unsigned long long>();
        if (v > high) Refuse(valueAt, "out of range for " + kind);
        return static_cast<long long>(v);
      }
      if (!value.is_number_integer()) Refuse(valueAt, "expected an integer");
      auto const v = value.get<long long>();
      if (v < low || (v > 0 && static_cast<unsigned long long>(v) > high)) Refuse(valueAt, "out of range for " + kind);
      return v;
    };
    if (kind == "string") {
      if (!value.is_string()) Refuse(valueAt, "expected a string");
      filer.writeWideString(Wide(value.get<std::string>()));
    } else if (kind == "bool") {
      if (!value.is_boolean()) Refuse(valueAt, "expected true or false");
      filer.writeBool(value.get<bool>());
    } else if (kind == "int16") {
      filer.writeInt16(static_cast<std::int16_t>(integer(INT16_MIN, INT16_MAX)));
    } else if (kind == "int32") {
      filer.writeInt32(static_cast<std::int32_t>(integer(INT32_MIN, INT32_MAX)));
    } else if (kind == "uint32") {
      filer.writeUInt32(static_cast<std::uint32_t>(integer(0, UINT32_MAX)));
    } else if (kind == "int64") {
      filer.writeInt64(static_cast<std::int64_t>(integer(INT64_MIN, INT64_MAX)));
    } else if (kind == "double") {
      if (!value.is_number()) Refuse(valueAt, "expected a number");
      filer.writeDouble(value.get<double>());
    } else if (kind == "id" && dialect.HasHandles()) {
      filer.writeObjectId(value.is_null() ? KrDbObjectId() : dialect.handles->Find(value, valueAt));
    } else {
      Refuse(at + "/" + kind, "unknown item kind");
    }
  }
}

// The handles of the objects of the drawing being written that others
// refer to, by id value. Handles are numbered in the order the objects are
// written, so that a drawing read and saved again is the same text.
// References to anything else (an object not saved with the drawing) are
// written as null.
class HandleNumbers {
 public:
  void Add(KrDbObjectId id) { numbers_.emplace(id.value(), numbers_.size() + 1); }
  bool Has(KrDbObjectId id) const { return numbers_.count(id.value()) != 0; }
  std::string Of(KrDbObjectId id) const {
    char text[17];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(numbers_.at(id.value())));
    return text;
  }

 private:
  std::unordered_map<std::uint64_t, std::size_t> numbers_;
};

json WriteItems(KrDbMemoryFiler& filer, HandleNumbers const& handles) {
  json items = json::array();
  filer.rewind();
  for (std::size_t i = 0; i < filer.itemCount(); ++i) {
    switch (filer.itemKind(i)) {
      case KrDbMemoryFiler::ItemKind::kWideString: {
        std::wstring v;
        filer.readWideString(&v);
        items.push_back({{"string", Narrow(v)}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kBool: {
        bool v = false;
        filer.readBool(&v);
        items.push_back({{"bool", v}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kInt16: {
        std::int16_t v = 0;
        filer.readInt16(&v);
        items.push_back({{"int16", v}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kInt32: {
        std::int32_t v = 0;
        filer.readInt32(&v);
        items.push_back({{"int32", v}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kUInt32: {
        std::uint32_t v = 0;
        filer.readUInt32(&v);
        items.push_back({{"uint32", v}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kInt64: {
        std::int64_t v = 0;
        filer.readInt64(&v);
        items.push_back({{"int64", v}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kDouble: {
        double v = 0;
        filer.readDouble(&v);
        items.push_back({{"double", v}});
        break;
      }
      case KrDbMemoryFiler::ItemKind::kObjectId: {
        KrDbObjectId v;
        filer.readObjectId(&v);
        items.push_back({{"id", handles.Has(v) ? json(handles.Of(v)) : json(nullptr)}});
        break;
      }
    }
  }
  return items;
}

// Classes whose objects only the drawing's own structure makes (tables,
// records, dictionaries, block references, zombies): a file cannot name
// them as objects of their own.
bool IsStructural(KrRxClass const* cls) {
  for (KrRxClass* const structural :
       {KrDbSymbolTable::desc(), KrDbSymbolTableRecord::desc(), KrDbDictionary::desc(), KrDbBlockReference::desc(),
        KrDbZombieObject::desc(), KrDbZombieEntity::desc()}) {
    if (cls->isDerivedFrom(structural)) return true;
  }
  return cls == KrDbObject::desc() || cls == KrDbEntity::desc();
}

// Makes an object of `className` from its filed items: by the class's
// pseudo-constructor when the class is registered (it must derive from
// `base`), else a zombie of the kind `makeZombie` gives. Refuses items the
// class does not read back exactly.
template <typename T, typename MakeZombie>
std::unique_ptr<T> MakeFiled(Members const& m, KrRxClass const* base, Dialect const& dialect, MakeZombie makeZombie) {
  std::wstring const className = m.String("class");
  auto items = std::make_unique<KrDbMemoryFiler>(KrDb::kFileFiler);
  ReadItems(m.Array("items", false), m.At("items"), *items, dialect);
  KrRxClass const* const cls = krrxFindKrRxClass(className.c_str());
  if (cls != nullptr && IsStructural(cls)) {
    Refuse(m.At("class"), "the host's class " + Quote(className) + " cannot stand here");
  }
  if (cls != nullptr && cls->constructor() != nullptr) {
    if (!cls->isDerivedFrom(base)) {
      Refuse(m.At("class"), "the class " + Quote(className) + " is not a kind of " + Quote(base->name()));
    }
    std::unique_ptr<KrRxObject> made(cls->create());
    T* const madeObject = T::cast(made.get());
    if (madeObject == nullptr) Refuse(m.At("class"), "the class " + Quote(className) + " made no object");
    made.release();
    std::unique_ptr<T> result(madeObject);
    items->rewind();
    ErrorStatus const status = result->dwgInFields(items.get());
    if (status != eOk || items->itemsLeft() != 0) {
      Refuse(m.At("items"), "the items do not match what the class " + Quote(className) + " files");
    }
    return result;
  }
  // A class nobody registered (or one without a constructor): kept as it
  // was read, to be written back unchanged.
  return makeZombie(className, m.String("dxfName", L""), std::move(items));
}

void ReadObjects(json const& list, std::string const& place, int depth, std::vector<DrawingContents::Object>& out,
                 Dialect const& dialect) {
  std::unordered_set<std::wstring> keys;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string const at = place + "/" + std::to_string(i);
    Members const m(list[i], at,
                    dialect.HasHandles()
                        ? std::initializer_list<const char*>{"key", "class", "dxfName", "entries", "items", "handle",
                                                             "reactors"}
                        : std::initializer_list<const char*>{"key", "class", "dxfName", "entries", "items"});
    DrawingContents::Object object;
    object.key = m.String("key");
    if (object.key.empty()) Refuse(m.At("key"), "empty key");
    for (wchar_t const c : object.key) {
      if (c < 0x20 || c == 0x7f) Refuse(m.At("key"), "a control character in the key: " + Quote(object.key));
    }
    if (!keys.insert(Util::ToUpperInvariant(object.key)).second) Refuse(m.At("key"), "duplicate key " + Quote(object.key));
    if (dialect.HasHandles()) {
      object.id = dialect.handles->Own(list[i]);
      object.reactors = ReadReactors(m, dialect);
    }
    std::wstring const className = m.String("class");
    if (className == KrDbDictionary::className()) {
      if (m.Has("items") || m.Has("dxfName")) Refuse(at, "a dictionary has entries, not items");
      if (depth >= kMaxDepth) Refuse(at, "dictionaries nested too deep");
      object.dictionary = true;
      ReadObjects(m.Array("entries", false), m.At("entries"), depth + 1, object.entries, dialect);
    } else {
      if (m.Has("entries")) Refuse(m.At("entries"), "only a dictionary has entries");
      object.made = MakeFiled<KrDbObject>(
          m, KrDbObject::desc(), dialect,
          [](std::wstring name, std::wstring dxfName, std::unique_ptr<KrDbMemoryFiler> items) -> std::unique_ptr<KrDbObject> {
            return std::make_unique<KrDbZombieObject>(std::move(name), std::move(dxfName), std::move(items));
          });
    }
    out.push_back(std::move(object));
  }
}

// A preview is small by nature; the cap keeps a damaged or hostile file from
// asking for a huge image.
constexpr long long kMaxPreviewSide = 4096;

Korv::Platform::Bitmap ReadPreview(json const& value) {
  Members const m(value, "/preview", {"width", "height", "pixels"});
  auto side = [&](const char* name) {
    json const& number = m.Get(name);
    if (!number.is_number_integer() || number.get<long long>() < 1 || number.get<long long>() > kMaxPreviewSide) {
      Refuse(m.At(name), "expected a whole number from 1 to " + std::to_string(kMaxPreviewSide));
    }
    return static_cast<int>(number.get<long long>());
  };
  Korv::Platform::Bitmap bitmap;
  bitmap.width = side("width");
  bitmap.height = side("height");
  json const& pixels = m.Array("pixels", true);
  std::size_t const count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  if (pixels.size() != count) {
    Refuse(m.At("pixels"), "expected " + std::to_string(count) + " pixels (width times height), found " +
                               std::to_string(pixels.size()));
  }
  bitmap.pixels.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    json const& pixel = pixels[i];
    if (!pixel.is_number_unsigned() || pixel.get<unsigned long long>() > 0xFFFFFFFFull) {
      Refuse(m.At("pixels") + "/" + std::to_string(i), "expected a colour 0xAARRGGBB, a whole number");
    }
    bitmap.pixels.push_back(static_cast<std::uint32_t>(pixel.get<unsigned long long>()));
  }
  return bitmap;
}

void Parse(json const& document, EntityStore& entityStore, DrawingContents& contents) {
  if (!document.is_object()) Refuse("", "expected an object", eDrawingFileNotADrawing);
  if (!document.contains("format") || document.at("format") != kDrawingFormatName) {
    Refuse("/format", std::string("not a drawing: expected \"") + kDrawingFormatName + "\"", eDrawingFileNotADrawing);
  }
  json const& version = document.contains("version") ? document.at("version") : json();
  if (!version.is_number_integer()) Refuse("/version", "expected the format version, an integer");
  long long const versionNumber = version.get<long long>();
  if (versionNumber < kOldestDrawingFormatVersion || versionNumber > kDrawingFormatVersion) {
    Refuse("/version", "format version " + version.dump() + " is not one this host reads (it reads " +
                           std::to_string(kOldestDrawingFormatVersion) + " to " +
                           std::to_string(kDrawingFormatVersion) + ")",
           eDrawingFileVersion);
  }
  Handles handles;
  Dialect dialect{static_cast<int>(versionNumber), &handles};
  if (dialect.HasHandles()) handles.Collect(document, entityStore);
  Members const root(document, "", {"format", "version", "layers", "blocks", "namedObjects", "preview"});

  NameIndex layers;
  json const& layerList = root.Array("layers", true);
  layers.Reserve(layerList.size());
  contents.layers.reserve(layerList.size());
  for (std::size_t i = 0; i < layerList.size(); ++i) {
    std::string const at = "/layers/" + std::to_string(i);
    Members const m(layerList[i], at, {"name", "locked", "erased"});
    DrawingContents::Layer layer;
    layer.name = m.String("name");
    CheckName(layer.name, m, "name");
    layer.locked = m.Bool("locked", false);
    bool const erased = m.Bool("erased", false);
    layer.erased = erased;
    layer.record = std::make_unique<KrDbLayerTableRecord>();
    Set(layer.record->setName(layer.name.c_str()), m, "name");
    Set(layer.record->setIsLocked(layer.locked), m, "locked");
    if (!layers.Add(layer.name, i, erased)) Refuse(m.At("name"), "duplicate layer name " + Quote(layer.name));
    contents.layers.push_back(std::move(layer));
  }
  if (!layers.HasLive(KrDbDatabase::kLayerZero)) Refuse("/layers", "the drawing has no layer \"0\"");

  // Blocks first, entities once every block name is known.
  NameIndex blocks;
  json const& blockList = root.Array("blocks", true);
  blocks.Reserve(blockList.size());
  contents.blocks.reserve(blockList.size());
  std::vector<Members> blockMembers;
  blockMembers.reserve(blockList.size());
  for (std::size_t i = 0; i < blockList.size(); ++i) {
    std::string const at = "/blocks/" + std::to_string(i);
    blockMembers.emplace_back(blockList[i], at, std::initializer_list<const char*>{"name", "xref", "erased", "entities"});
    Members const& m = blockMembers.back();
    DrawingContents::Block block;
    block.name = m.String("name");
    CheckName(block.name, m, "name");
    block.erased = m.Bool("erased", false);
    if (m.Has("xref")) {
      Members const x(m.Get("xref"), m.At("xref"), {"path", "overlay", "unloaded"});
      block.path = x.String("path");
      if (block.path.empty()) Refuse(x.At("path"), "an attached drawing needs its path");
      CheckPath(block.path, x, "path");
      block.overlay = x.Bool("overlay", false);
      block.unloaded = x.Bool("unloaded", false);
    }
    block.record = std::make_unique<KrDbBlockTableRecord>();
    Set(block.record->setName(block.name.c_str()), m, "name");
    Set(block.record->setPathName(block.path.c_str()), m, "xref");
    Set(block.record->setIsOverlay(block.overlay), m, "xref");
    Set(block.record->setIsUnloaded(block.unloaded), m, "xref");
    if (!blocks.Add(block.name, i, block.erased)) Refuse(m.At("name"), "duplicate block name " + Quote(block.name));
    contents.blocks.push_back(std::move(block));
  }
  if (!blocks.HasLive(KrDbDatabase::kModelSpace)) Refuse("/blocks", "the drawing has no model space block");

  // A name of the store, once resolved, is not looked up again.
  std::vector<std::ptrdiff_t> layerOfName(entityStore.NameCount(), -2);
  std::vector<std::ptrdiff_t> blockOfName(entityStore.NameCount(), -2);
  auto resolve = [&](std::vector<std::ptrdiff_t>& cache, NameIndex const& index, std::uint32_t name) {
    if (cache[name] == -2) cache[name] = index.Find(Wide(entityStore.Name(name)));
    return cache[name];
  };
  for (std::size_t b = 0; b < blockList.size(); ++b) {
    Members const& m = blockMembers[b];
    m.Array("entities", false);  // its type; the elements are in the store
    std::vector<EntityStore::Entry> const& entities = entityStore.Of(b);
    if (!contents.blocks[b].path.empty() && !entities.empty()) {
      Refuse(m.At("entities"), "an attached drawing's block holds no entities of its own");
    }
    for (std::size_t e = 0; e < entities.size(); ++e) {
      auto at = [&] { return m.At("entities") + "/" + std::to_string(e); };
      EntityStore::Entry const& entry = entities[e];
      DrawingContents::Entity entity;
      if (entry.asRead == EntityStore::kNone) {
        // The usual shape: the same checks as below, on what the store kept.
        if (entry.handle != EntityStore::kNone && !dialect.HasHandles()) Refuse(at() + "/handle", "unknown member");
        if (entry.handle != EntityStore::kNone) entity.id = handles.Own(entityStore.Handle(entry));
        if (entry.type == EntityStore::Type::kBlockReference) {
          entity.kind = DrawingContents::Entity::Kind::kBlockReference;
          if (entry.block == EntityStore::kNone) Refuse(at(), "missing member \"block\"");
          std::ptrdiff_t const target = resolve(blockOfName, blocks, entry.block);
          if (target < 0) Refuse(at() + "/block", "no block named " + json(entityStore.Name(entry.block)).dump());
          entity.block = static_cast<std::uint32_t>(target);
        } else if (entry.block != EntityStore::kNone) {
          Refuse(at() + "/block", "only a block reference inserts a block");
        }
        std::ptrdiff_t const layer = entry.layer == EntityStore::kNone ? layers.Find(KrDbDatabase::kLayerZero)
                                                                      : resolve(layerOfName, layers, entry.layer);
        if (layer < 0) {
          std::wstring const layerName = entry.layer == EntityStore::kNone ? std::wstring(KrDbDatabase::kLayerZero)
                                                                           : Wide(entityStore.Name(entry.layer));
          Refuse(at() + "/layer", "no layer named " + Quote(layerName));
        }
        entity.layer = static_cast<std::uint32_t>(layer);
        entity.erased = entry.erased == 1;
        contents.blocks[b].entities.push_back(std::move(entity));
        continue;
      }
      json const& read = entityStore.AsRead(entry);
      Members const em(read, at(),
                       dialect.HasHandles()
                           ? std::initializer_list<const char*>{"type", "layer", "block", "erased", "handle",
                                                                "reactors", "class", "dxfName", "items"}
                           : std::initializer_list<const char*>{"type", "layer", "block", "erased"});
      std::wstring const type = em.String("type");
      if (type != L"object") {
        for (const char* member : {"class", "dxfName", "items"}) {
          if (em.Has(member)) Refuse(em.At(member), "only an entity of type \"object\" names a class");
        }
      }
      if (dialect.HasHandles()) {
        entity.id = handles.Own(read);
        entity.reactors = ReadReactors(em, dialect);
      }
      if (type == L"object" && dialect.HasHandles()) {
        if (em.Has("block")) Refuse(em.At("block"), "only a block reference inserts a block");
        entity.kind = DrawingContents::Entity::Kind::kObject;
        entity.made = MakeFiled<KrDbEntity>(
            em, KrDbEntity::desc(), dialect,
            [](std::wstring name, std::wstring dxfName, std::unique_ptr<KrDbMemoryFiler> items) -> std::unique_ptr<KrDbEntity> {
              return std::make_unique<KrDbZombieEntity>(std::move(name), std::move(dxfName), std::move(items));
            });
      } else if (type == L"blockReference") {
        entity.kind = DrawingContents::Entity::Kind::kBlockReference;
        std::wstring const name = em.String("block");
        std::ptrdiff_t const target = blocks.Find(name);
        if (target < 0) Refuse(em.At("block"), "no block named " + Quote(name));
        entity.block = static_cast<std::uint32_t>(target);
      } else if (type == L"entity") {
        if (em.Has("block")) Refuse(em.At("block"), "only a block reference inserts a block");
      } else {
        Refuse(em.At("type"), "unknown entity type " + Quote(type));
      }
      std::wstring const layerName = em.String("layer", KrDbDatabase::kLayerZero);
      std::ptrdiff_t const layer = layers.Find(layerName);
      if (layer < 0) Refuse(em.At("layer"), "no layer named " + Quote(layerName));
      entity.layer = static_cast<std::uint32_t>(layer);
      entity.erased = em.Bool("erased", false);
      contents.blocks[b].entities.push_back(std::move(entity));
    }
    entityStore.Release(b);
  }

  // No block may insert itself, at any depth.
  if (auto const circle = FindSelfInsertion(contents)) {
    auto const [block, entity] = *circle;
    Refuse("/blocks/" + std::to_string(block) + "/entities/" + std::to_string(entity) + "/block",
           "block " + Quote(contents.blocks[contents.blocks[block].entities[entity].block].name) + " inserts itself");
  }

  ReadObjects(root.Array("namedObjects", false), "/namedObjects", 0, contents.namedObjects, dialect);
  if (root.Has("preview")) contents.preview = ReadPreview(root.Get("preview"));
}

std::wstring Message(std::wstring const& fileName, std::string const& place, std::string const& cause) {
  return fileName + L": " + Wide(place.empty() ? std::string("/") : place) + L": " + Wide(cause);
}

void AdoptObjects(std::vector<DrawingContents::Object>& objects, KrDbDictionary& dictionary, KrDbDatabase& database) {
  for (DrawingContents::Object& object : objects) {
    KrDbObject* made = nullptr;
    if (object.dictionary) {
      made = new KrDbDictionary;
    } else {
      made = object.made.release();
    }
    KrDbObjectId const id = ObjectAccess::AdoptAs(database, made, dictionary.objectId(), object.id);
    ObjectAccess::SetPersistentReactors(*made, std::move(object.reactors));
    ObjectAccess::AddDictionaryEntry(dictionary, object.key, id);
    if (object.dictionary) AdoptObjects(object.entries, *static_cast<KrDbDictionary*>(made), database);
  }
}

}  // namespace

namespace {

// Parses and checks; `text`, when it is the caller's own buffer, is released
// as soon as the document is parsed, so that a large file is not held twice.
ErrorStatus ParseAndCheck(std::string_view text, std::string* release, std::wstring const& fileName,
                          DrawingContents& contents, std::wstring& error, bool plainFirst = true) {
  // Most files take the quick way; the rest, and every fault, this one.
  if (plainFirst && ReadPlainDrawing(text, contents)) {
    if (release != nullptr) std::string().swap(*release);
    error.clear();
    return eOk;
  }
  contents = DrawingContents();
  json document;
  EntityStore entities;
  std::optional<JsonFault> const notRead = ParseStrictJson(text, kMaxDepth, document, &entities);
  if (release != nullptr) std::string().swap(*release);
  if (notRead) {
    if (notRead->kind == JsonFault::Kind::kNotJson) {
      error = fileName + L": " + Wide(notRead->cause);
      return eDrawingFileNotADrawing;
    }
    error = Message(fileName, notRead->place, notRead->cause);
    return eDrawingFileInvalid;
  }
  try {
    Parse(document, entities, contents);
  } catch (Fault const& fault) {
    contents = DrawingContents();
    error = Message(fileName, fault.place, fault.cause);
    return fault.status;
  } catch (json::exception const&) {
    // Every value is checked for its type before it is taken, so this is a
    // fault of the reader; the file is refused all the same.
    contents = DrawingContents();
    error = Message(fileName, "", "a value of an unexpected type");
    return eDrawingFileInvalid;
  }
  error.clear();
  return eOk;
}

}  // namespace

namespace {

// The reader's boundary: running out of memory anywhere in reading a file
// (a file too large for this machine, or one crafted to blow up) refuses the
// file like any other fault, with nothing of it kept.
template <typename Read>
ErrorStatus WithinMemory(std::wstring const& fileName, DrawingContents& contents, std::wstring& error, Read read) {
  try {
    return read();
  } catch (std::bad_alloc const&) {
    contents = DrawingContents();
    return RefusedForMemory(fileName, error);
  }
}

}  // namespace

ErrorStatus RefusedForMemory(std::wstring const& fileName, std::wstring& error) {
  error = fileName + L": cannot be read: out of memory";
  return eDrawingFileUnreadable;
}

ErrorStatus ParseDrawing(std::string_view text, std::wstring const& fileName, DrawingContents& contents,
                         std::wstring& error) {
  return WithinMemory(fileName, contents, error, [&] { return ParseAndCheck(text, nullptr, fileName, contents, error); });
}

ErrorStatus ParseDrawingGenerally(std::string_view text, std::wstring const& fileName, DrawingContents& contents,
                                  std::wstring& error) {
  return WithinMemory(fileName, contents, error,
                      [&] { return ParseAndCheck(text, nullptr, fileName, contents, error, false); });
}

namespace {

// "permission denied": the system's text of an error, as the host's
// messages put it (in lower case).
std::wstring Cause(int number) {
  std::string text = std::strerror(number);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return Wide(text);
}

// Closes a file descriptor on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor const&) = delete;
  FileDescriptor& operator=(FileDescriptor const&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ErrorStatus ReadDrawingFile(std::wstring const& fileName, DrawingContents& contents, std::wstring& error) {
  // The conversion's status call, when it made one, is the reader's.
  Korv::Platform::NativePathStatus seen;
  std::optional<std::string> const native = Korv::Platform::ToNativePath(fileName, seen);
  if (!native) {
    error = fileName + L": names no file";
    return eDrawingFileNotFound;
  }
  return ReadDrawingFile(fileName, *native, contents, error, seen.read ? &seen.status : nullptr);
}

namespace {

// What the status of a file says against reading it as a drawing; eOk
// when nothing does.
ErrorStatus RefusedByStatus(std::wstring const& fileName, struct stat const& info, std::wstring& error) {
  if (!S_ISREG(info.st_mode)) {
    error = fileName + L": not a file";
    return eDrawingFileUnreadable;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileSize) {
    error = fileName + L": too large for a drawing file";
    return eDrawingFileInvalid;
  }
  return eOk;
}

// The whole file, into `text`. `expected` is its size as last seen: a read
// of one byte more than that comes back short when it is all there, which
// tells the end without another read. A regular file that has grown since
// is read on to its end, up to the size limit.
ErrorStatus ReadToEnd(int fd, std::size_t expected, std::wstring const& fileName, std::string& text,
                      std::wstring& error) {
  text.resize(expected + 1);
  std::size_t done = 0;
  for (;;) {
    ssize_t const got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = fileName + L": cannot be read: " + Cause(errno);
      return eDrawingFileUnreadable;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    // Short of the buffer at or past the size seen: the end. Short of the
    // size seen, the rest may still come (or the file shrank: then the
    // next read gives nothing).
    if (done < text.size() && done >= expected) break;
    if (done == text.size()) {
      // More than was seen: a file that grew, or something else standing
      // there now that never ends (a device), which is no drawing.
      struct stat info {};
      if (::fstat(fd, &info) != 0) {
        error = fileName + L": cannot be read: " + Cause(errno);
        return eDrawingFileUnreadable;
      }
      if (ErrorStatus const refused = RefusedByStatus(fileName, info, error); refused != eOk) return refused;
      if (done > kMaxFileSize) {
        error = fileName + L": too large for a drawing file";
        return eDrawingFileInvalid;
      }
      text.resize(std::min<std::size_t>(text.size() * 2, kMaxFileSize + 1));
    }
  }
  text.resize(done);
  return eOk;
}

ErrorStatus ReadNativeFile(std::wstring const& fileName, std::string const& native, struct stat const* known,
                           DrawingContents& contents, std::wstring& error) {
  // What the search's status call saw of the file stands in for another
  // one; then the file costs one open and one read.
  if (known != nullptr) {
    if (ErrorStatus const refused = RefusedByStatus(fileName, *known, error); refused != eOk) return refused;
  }
  FileDescriptor const file(Korv::Platform::OpenNative(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    int const number = errno;
    // "no such file or directory"; else the file cannot be read, and why
    // ("permission denied", "file name too long").
    bool const noFile = number == ENOENT || number == ENOTDIR;
    error = fileName + L": " + (noFile ? Cause(number) : L"cannot be read: " + Cause(number));
    return noFile ? eDrawingFileNotFound : eDrawingFileUnreadable;
  }
  struct stat info {};
  if (known != nullptr) {
    info = *known;
  } else {
    if (::fstat(file.get(), &info) != 0) {
      error = fileName + L": cannot be read: " + Cause(errno);
      return eDrawingFileUnreadable;
    }
    if (ErrorStatus const refused = RefusedByStatus(fileName, info, error); refused != eOk) return refused;
  }
  // Something else may stand there now (a folder, a pipe): its read fails
  // or gives what is no drawing, and says so.
  std::string text;
  if (ErrorStatus const read = ReadToEnd(file.get(), static_cast<std::size_t>(info.st_size), fileName, text, error);
      read != eOk) {
    return read;
  }
  return ParseAndCheck(text, &text, fileName, contents, error);
}

}  // namespace

ErrorStatus ReadDrawingFile(std::wstring const& fileName, std::string const& native, DrawingContents& contents,
                            std::wstring& error, struct stat const* status) {
  return WithinMemory(fileName, contents, error,
                      [&] { return ReadNativeFile(fileName, native, status, contents, error); });
}

bool DefersLayers(DrawingContents const& contents) {
  // Just layer "0" as every new drawing has it: the database can make it
  // again when asked, so it need not be built now.
  if (contents.layers.size() != 1) return false;
  DrawingContents::Layer const& layer = contents.layers.front();
  return !layer.erased && layer.record != nullptr && layer.record->isA() == KrDbLayerTableRecord::desc() &&
         layer.record->name() == KrDbDatabase::kLayerZero && !layer.record->isLocked() &&
         layer.record->persistentReactors().empty();
}

bool MayDeferEntity(DrawingContents::Entity const& entity) {
  return entity.kind != DrawingContents::Entity::Kind::kObject && entity.id.isNull() && entity.reactors.empty();
}

bool MayDeferBlock(DrawingContents const& contents, std::size_t position) {
  DrawingContents::Block const& block = contents.blocks[position];
  bool const space = block.name == KrDbDatabase::kModelSpace || block.name == KrDbDatabase::kPaperSpace;
  if (!space || !block.entities.empty() || !block.path.empty() || block.overlay || block.unloaded || block.erased ||
      block.record == nullptr || block.record->isA() != KrDbBlockTableRecord::desc() ||
      !block.record->persistentReactors().empty()) {
    return false;
  }
  for (DrawingContents::Block const& other : contents.blocks) {
    for (DrawingContents::Entity const& entity : other.entities) {
      if (entity.kind == DrawingContents::Entity::Kind::kBlockReference && entity.block == position) return false;
    }
  }
  return true;
}

bool DefersBlockTable(DrawingContents const& contents) {
  if (contents.blocks.empty() || contents.blocks.size() > 2) return false;
  for (std::size_t b = 0; b < contents.blocks.size(); ++b) {
    if (!MayDeferBlock(contents, b)) return false;
  }
  return true;
}

namespace {

// Reserves the next id for an empty space of a reference drawing and defers
// it (true), or leaves it to be made now under that id (false).
bool DeferSpace(DrawingContents::Block const& block, KrDbObjectId blockTableId, KrDbObjectId& id) {
  using Kind = ObjectTable::Packed::Kind;
  id = ObjectTable::Reserve();
  ObjectTable::Packed what;
  what.kind = block.name == KrDbDatabase::kModelSpace ? Kind::kModelSpace : Kind::kPaperSpace;
  what.owner = blockTableId;
  return ObjectTable::DeferPacked(id, what);
}

}  // namespace

void BuildDrawing(DrawingContents& contents, KrDbDatabase& database, bool defer) {
  std::vector<KrDbObjectId> layerIds;
  layerIds.reserve(contents.layers.size());
  KrDbObjectId layerTableId;
  if (DefersLayers(contents)) {
    // Most drawings of a project are read as references, and their layers
    // are seldom asked for.
    layerIds.emplace_back();
    layerTableId = ObjectAccess::DeferLayers(database, layerIds.back());
    contents.layers.front().record.reset();
  } else {
    auto* const layerTable = new KrDbLayerTable;
    layerTableId = ObjectAccess::Adopt(database, layerTable, KrDbObjectId(), false);
    ObjectAccess::ReserveRecordIds(*layerTable, contents.layers.size());
    for (DrawingContents::Layer& layer : contents.layers) {
      KrDbLayerTableRecord* const record = layer.record.release();
      ObjectAccess::SetErased(*record, layer.erased);
      layerIds.push_back(ObjectAccess::Adopt(database, record, layerTableId, false));
      ObjectAccess::AddRecordId(*layerTable, layerIds.back());
    }
  }

  // The named objects, the roots and the preview, once the blocks are in.
  auto finish = [&](KrDbObjectId blockTableId) {
    auto* const namedObjects = new KrDbDictionary;
    KrDbObjectId const namedObjectsId = ObjectAccess::Adopt(database, namedObjects, KrDbObjectId(), false);
    AdoptObjects(contents.namedObjects, *namedObjects, database);
    ObjectAccess::SetRoots(database, blockTableId, layerTableId, namedObjectsId);
    database.setPreview(std::move(contents.preview));
  };
  if (defer && DefersBlockTable(contents)) {
    // A drawing that attaches nothing (most of a project's): the loader
    // finds no reference in it without its block table.
    KrDbObjectId const blockTableId = ObjectAccess::DeferBlockTable(database, contents.blocks.size());
    ObjectAccess::NotePackedDeferred(database);
    for (DrawingContents::Block& block : contents.blocks) {
      KrDbObjectId id;  // the ids after the table's
      if (!DeferSpace(block, blockTableId, id)) ObjectAccess::AdoptAs(database, block.record.release(), blockTableId, id);
      block.record.reset();
    }
    finish(blockTableId);
    return;
  }
  auto* const blockTable = new KrDbBlockTable;
  KrDbObjectId const blockTableId = ObjectAccess::Adopt(database, blockTable, KrDbObjectId(), false);
  ObjectAccess::ReserveRecordIds(*blockTable, contents.blocks.size());
  // Null for a space left to be made on first ask (it has no entities, and
  // nothing inserts it).
  std::vector<KrDbBlockTableRecord*> blocks;
  blocks.reserve(contents.blocks.size());
  if (defer) ObjectAccess::NotePackedDeferred(database);
  for (std::size_t b = 0; b < contents.blocks.size(); ++b) {
    DrawingContents::Block& block = contents.blocks[b];
    KrDbObjectId id;
    if (defer && MayDeferBlock(contents, b) && DeferSpace(block, blockTableId, id)) {
      ObjectAccess::AddRecordId(*blockTable, id);
      block.record.reset();
      blocks.push_back(nullptr);
      continue;
    }
    KrDbBlockTableRecord* const record = block.record.release();
    ObjectAccess::SetErased(*record, block.erased);
    ObjectAccess::AddRecordId(*blockTable, ObjectAccess::AdoptAs(database, record, blockTableId, id));
    blocks.push_back(record);
  }
  for (std::size_t b = 0; b < contents.blocks.size(); ++b) {
    if (blocks[b] == nullptr) continue;  // deferred, and empty
    std::deque<DrawingContents::Entity>& entities = contents.blocks[b].entities;
    ObjectAccess::ReserveEntityIds(*blocks[b], entities.size());
    for (; !entities.empty(); entities.pop_front()) {
      DrawingContents::Entity& entity = entities.front();
      bool const reference = entity.kind == DrawingContents::Entity::Kind::kBlockReference;
      if (defer && MayDeferEntity(entity)) {
        // Most entities of a reference drawing are never asked for: the
        // id and the places in the lists now, the object on first ask.
        using Kind = ObjectTable::Packed::Kind;
        KrDbObjectId const id = ObjectTable::Reserve();
        ObjectTable::Packed const what{reference ? Kind::kBlockReference : Kind::kEntity, blocks[b]->objectId(),
                                       reference ? blocks[entity.block]->objectId() : KrDbObjectId(),
                                       layerIds[entity.layer], entity.erased};
        if (ObjectTable::DeferPacked(id, what)) {
          ObjectAccess::AddEntityId(*blocks[b], id);
          if (reference) ObjectAccess::AddInsertion(*blocks[entity.block], id);
          continue;
        }
        entity.id = id;  // made now, under the id reserved for it
      }
      KrDbEntity* made = nullptr;
      if (entity.kind == DrawingContents::Entity::Kind::kBlockReference) {
        made = new KrDbBlockReference(blocks[entity.block]->objectId());
      } else if (entity.kind == DrawingContents::Entity::Kind::kObject) {
        made = entity.made.release();
      } else {
        made = new KrDbEntity;
      }
      // The reader checked the layer; it may not be made yet.
      ObjectAccess::SetLayer(*made, layerIds[entity.layer]);
      ObjectAccess::SetErased(*made, entity.erased);
      KrDbObjectId const id = ObjectAccess::AdoptAs(database, made, blocks[b]->objectId(), entity.id);
      ObjectAccess::SetPersistentReactors(*made, std::move(entity.reactors));
      ObjectAccess::AddEntityId(*blocks[b], id);
      if (reference) ObjectAccess::Retarget(*made, KrDbObjectId(), blocks[entity.block]->objectId());
    }
  }

  finish(blockTableId);
}

namespace {

// What the writer needs to know before it writes a line: which objects are
// saved, which of them others refer to (they get handles), and the items of
// every object of a class of its own, filed once.
class WritePlan {
 public:
  explicit WritePlan(KrDbDatabase const& database) {
    if (auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(database.blockTableId()))) {
      for (KrDbObjectId const id : table->recordIds()) {
        auto const* const block = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
        if (block == nullptr || ObjectAccess::IsNonPersistent(*block)) continue;
        for (KrDbObjectId const entityId : block->entityIds()) {
          auto const* const entity = KrDbEntity::cast(ObjectTable::Find(entityId));
          if (entity != nullptr && !ObjectAccess::IsNonPersistent(*entity)) Note(*entity);
        }
      }
    }
    if (auto const* const named = KrDbDictionary::cast(ObjectTable::Find(database.namedObjectsDictionaryId()))) {
      NoteObjects(*named);
    }
    for (KrDbObjectId const id : order_) {
      if (referred_.count(id.value()) != 0) handles_.Add(id);
    }
  }

  // True for an object written with the items of its class: a named object
  // that is no dictionary, an entity of a class other than the host's plain
  // entity and block reference.
  static bool HasItems(KrDbObject const& object) {
    KrRxClass const* const cls = object.isA();
    return cls != KrDbDictionary::desc() && cls != KrDbEntity::desc() && KrDbBlockReference::cast(&object) == nullptr;
  }

  HandleNumbers const& handles() const { return handles_; }
  // The items of an object of a class of its own (not a zombie).
  KrDbMemoryFiler& ItemsOf(KrDbObject const& object) { return *items_.at(object.objectId().value()); }

  // "handle" and "reactors", where the object has them.
  void AddReferences(KrDbObject const& object, json& out) const {
    if (handles_.Has(object.objectId())) out["handle"] = handles_.Of(object.objectId());
    json reactors = json::array();
    for (KrDbObjectId const reactor : object.persistentReactors()) {
      if (handles_.Has(reactor)) reactors.push_back(handles_.Of(reactor));
    }
    if (!reactors.empty()) out["reactors"] = std::move(reactors);
  }

 private:
  void Note(KrDbObject const& object) {
    order_.push_back(object.objectId());
    for (KrDbObjectId const reactor : object.persistentReactors()) referred_.insert(reactor.value());
    std::vector<KrDbObjectId> refers;
    if (KrDbZombieRecord const* const zombie = KrDbZombieRecord::of(&object)) {
      refers = zombie->fileItems().objectIds();
    } else if (HasItems(object)) {
      auto items = std::make_unique<KrDbMemoryFiler>(KrDb::kFileFiler);
      ObjectAccess::WithReadAccess(const_cast<KrDbObject&>(object), [&] { object.dwgOutFields(items.get()); });
      refers = items->objectIds();
      items_.emplace(object.objectId().value(), std::move(items));
    }
    for (KrDbObjectId const id : refers) referred_.insert(id.value());
  }

  void NoteObjects(KrDbDictionary const& dictionary) {
    for (KrDbDictionary::Entry const& entry : dictionary.entries()) {
      KrDbObject const* const object = ObjectTable::Find(entry.id);
      if (object == nullptr || object->isErased() || ObjectAccess::IsNonPersistent(*object)) continue;
      Note(*object);
      if (auto const* const nested = KrDbDictionary::cast(object)) NoteObjects(*nested);
    }
  }

  std::vector<KrDbObjectId> order_;  // the saved objects, in the order written
  std::unordered_set<std::uint64_t> referred_;
  HandleNumbers handles_;
  std::unordered_map<std::uint64_t, std::unique_ptr<KrDbMemoryFiler>> items_;
};

// "class", "dxfName" and "items" of an object written with its class's items.
void AddClassItems(KrDbObject const& object, WritePlan& plan, json& out) {
  if (KrDbZombieRecord const* const zombie = KrDbZombieRecord::of(&object)) {
    out["class"] = Narrow(zombie->originalClassName());
    if (*zombie->originalDxfName() != L'\0') out["dxfName"] = Narrow(zombie->originalDxfName());
    out["items"] = WriteItems(const_cast<KrDbMemoryFiler&>(zombie->fileItems()), plan.handles());
  } else {
    KrRxClass const* const cls = object.isA();
    out["class"] = Narrow(cls->name());
    if (*cls->dxfName() != L'\0') out["dxfName"] = Narrow(cls->dxfName());
    out["items"] = WriteItems(plan.ItemsOf(object), plan.handles());
  }
}

json EntityJson(KrDbEntity const& entity, std::unordered_map<std::uint64_t, std::wstring> const& layerNames,
                std::unordered_map<std::uint64_t, std::wstring> const& blockNames, WritePlan& plan) {
  json out = json::object();
  if (auto const* const reference = KrDbBlockReference::cast(&entity)) {
    out["type"] = "blockReference";
    auto const found = blockNames.find(reference->blockTableRecord().value());
    out["block"] = found == blockNames.end() ? std::string() : Narrow(found->second);
  } else if (WritePlan::HasItems(entity)) {
    out["type"] = "object";
    AddClassItems(entity, plan, out);
  } else {
    out["type"] = "entity";
  }
  auto const layer = layerNames.find(entity.layerId().value());
  if (layer != layerNames.end() && layer->second != KrDbDatabase::kLayerZero) out["layer"] = Narrow(layer->second);
  if (entity.isErased()) out["erased"] = true;
  plan.AddReferences(entity, out);
  return out;
}

json ObjectsJson(KrDbDictionary const& dictionary, WritePlan& plan) {
  json list = json::array();
  for (KrDbDictionary::Entry const& entry : dictionary.entries()) {
    KrDbObject* const object = ObjectTable::Find(entry.id);
    if (object == nullptr || object->isErased() || ObjectAccess::IsNonPersistent(*object)) continue;
    json out = {{"key", Narrow(entry.key)}};
    if (auto const* const nested = KrDbDictionary::cast(object)) {
      out["class"] = Narrow(KrDbDictionary::className());
      out["entries"] = ObjectsJson(*nested, plan);
    } else {
      AddClassItems(*object, plan, out);
    }
    plan.AddReferences(*object, out);
    list.push_back(std::move(out));
  }
  return list;
}

}  // namespace

std::string FormatDrawing(KrDbDatabase const& database) {
  // Written a record per line: readable, diffable, and without building the
  // whole document in memory first.
  WritePlan plan(database);
  std::string text = std::string("{\n\"format\": \"") + kDrawingFormatName +
                     "\",\n\"version\": " + std::to_string(kDrawingFormatVersion) + ",\n\"layers\": [";
  std::unordered_map<std::uint64_t, std::wstring> layerNames;
  std::unordered_map<std::uint64_t, std::wstring> blockNames;
  bool first = true;
  if (auto const* const layers = KrDbLayerTable::cast(ObjectTable::Find(database.layerTableId()))) {
    for (KrDbObjectId const id : layers->recordIds()) {
      auto const* const layer = KrDbLayerTableRecord::cast(ObjectTable::Find(id));
      if (layer == nullptr || ObjectAccess::IsNonPersistent(*layer)) continue;
      layerNames.emplace(id.value(), layer->name());
      json out = {{"name", Narrow(layer->name())}};
      if (layer->isLocked()) out["locked"] = true;
      if (layer->isErased()) out["erased"] = true;
      text += (first ? "\n  " : ",\n  ") + out.dump();
      first = false;
    }
  }
  text += "\n],\n\"blocks\": [";
  std::vector<KrDbBlockTableRecord const*> blocks;
  if (auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(database.blockTableId()))) {
    for (KrDbObjectId const id : table->recordIds()) {
      auto const* const block = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
      if (block == nullptr || ObjectAccess::IsNonPersistent(*block)) continue;
      blocks.push_back(block);
      blockNames.emplace(id.value(), block->name());
    }
  }
  first = true;
  for (KrDbBlockTableRecord const* const block : blocks) {
    json head = {{"name", Narrow(block->name())}};
    if (block->isFromExternalReference()) {
      json xref = {{"path", Narrow(block->pathName())}};
      if (block->isFromOverlayReference()) xref["overlay"] = true;
      if (block->isUnloaded()) xref["unloaded"] = true;
      head["xref"] = std::move(xref);
    }
    if (block->isErased()) head["erased"] = true;
    std::string line = head.dump();
    line.pop_back();  // the closing brace: the entities follow
    text += (first ? "\n  " : ",\n  ") + line + ", \"entities\": [";
    first = false;
    bool firstEntity = true;
    for (KrDbObjectId const id : block->entityIds()) {
      auto const* const entity = KrDbEntity::cast(ObjectTable::Find(id));
      if (entity == nullptr || ObjectAccess::IsNonPersistent(*entity)) continue;
      text += (firstEntity ? "\n    " : ",\n    ") + EntityJson(*entity, layerNames, blockNames, plan).dump();
      firstEntity = false;
    }
    text += firstEntity ? "]}" : "\n  ]}";
  }
  text += "\n],\n\"namedObjects\": ";
  if (auto const* const named = KrDbDictionary::cast(ObjectTable::Find(database.namedObjectsDictionaryId()))) {
    text += ObjectsJson(*named, plan).dump(2);
  } else {
    text += "[]";
  }
  if (Korv::Platform::Bitmap const* const preview = database.preview()) {
    json const out = {{"width", preview->width}, {"height", preview->height}, {"pixels", preview->pixels}};
    text += ",\n\"preview\": " + out.dump();
  }
  text += "\n}\n";
  return text;
}

}  // namespace Korv::Db
