// Fuzz target of undo's replay of a recorded group: a drawing of the sample
// project is built into a database, with the module's term-xref map beside
// its objects (the object whose contents only the undo filer carries), and
// a group of recorded states is
// played back into it as UNDO plays the undo record (each state through the
// object's dwgInFields with the undo filer), then REDO and UNDO again.
//
// A recorded state is the list of items the object filed for the undo
// filer. Each step of the group starts from the state the object really
// records and edits it as the input says (items replaced, inserted, cut,
// their kinds changed), so that the readers see both records that are
// nearly right and ones that are nothing like them. Ids in the items name
// objects of the database, the null id, or a stale id.
//
// Whatever the record holds, the replay must end: no crash, no hang, no
// runaway allocation, nothing left open, and a database that still saves.
// A record that nobody edited is what the objects are: replaying it, and
// redoing and undoing it again, gives every object back as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/db/dwg_filer.h"
#include "host/db/object.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/db/open_object_ledger.h"
#include "host/db/undo_controller.h"
#include "host/platform/utf8.h"
#include "xrefservice/termmap/term_xref_map.h"

#ifndef KORV_FUZZ_PROJECT
#error "KORV_FUZZ_PROJECT must name the sample project's folder"
#endif

namespace {

using Item = std::variant<std::wstring, bool, std::int16_t, std::int32_t, std::uint32_t, std::int64_t, double,
                          KrDbObjectId>;

// The drawings of the sample project, as text, in name order.
std::vector<std::string> const& Drawings() {
  static std::vector<std::string> const drawings = [] {
    std::vector<std::filesystem::path> paths;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(KORV_FUZZ_PROJECT)) {
      if (entry.path().extension() == ".dwg") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (auto const& path : paths) {
      std::ifstream in(path, std::ios::binary);
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (texts.empty()) std::abort();
    return texts;
  }();
  return drawings;
}

std::vector<Item> ItemsOf(KrDbMemoryFiler& filer) {
  std::vector<Item> items;
  filer.rewind();
  for (std::size_t i = 0; i < filer.itemCount(); ++i) {
    using Kind = KrDbMemoryFiler::ItemKind;
    switch (filer.itemKind(i)) {
      case Kind::kWideString: {
        std::wstring value;
        filer.readWideString(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kBool: {
        bool value = false;
        filer.readBool(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kInt16: {
        std::int16_t value = 0;
        filer.readInt16(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kInt32: {
        std::int32_t value = 0;
        filer.readInt32(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kUInt32: {
        std::uint32_t value = 0;
        filer.readUInt32(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kInt64: {
        std::int64_t value = 0;
        filer.readInt64(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kDouble: {
        double value = 0;
        filer.readDouble(&value);
        items.emplace_back(value);
        break;
      }
      case Kind::kObjectId: {
        KrDbObjectId value;
        filer.readObjectId(&value);
        items.emplace_back(value);
        break;
      }
    }
  }
  return items;
}

std::shared_ptr<KrDbMemoryFiler> FilerOf(std::vector<Item> const& items) {
  auto filer = std::make_shared<KrDbMemoryFiler>(KrDb::kUndoFiler);
  for (Item const& item : items) {
    std::visit(
        [&](auto const& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::wstring>) filer->writeWideString(value);
          if constexpr (std::is_same_v<T, bool>) filer->writeBool(value);
          if constexpr (std::is_same_v<T, std::int16_t>) filer->writeInt16(value);
          if constexpr (std::is_same_v<T, std::int32_t>) filer->writeInt32(value);
          if constexpr (std::is_same_v<T, std::uint32_t>) filer->writeUInt32(value);
          if constexpr (std::is_same_v<T, std::int64_t>) filer->writeInt64(value);
          if constexpr (std::is_same_v<T, double>) filer->writeDouble(value);
          if constexpr (std::is_same_v<T, KrDbObjectId>) filer->writeObjectId(value);
        },
        item);
  }
  return filer;
}

// A number that is often one a reader treats specially.
template <typename T>
T Number(FuzzedDataProvider& input) {
  static constexpr std::int64_t kTelling[] = {0, 1, -1, 2, 7, 255, 256, 65535, 1 << 20, 0x7fffffff, -0x7fffffff - 1};
  if (input.ConsumeBool()) return static_cast<T>(input.PickValueInArray(kTelling));
  return input.ConsumeIntegral<T>();
}

Item NewItem(FuzzedDataProvider& input, std::vector<KrDbObjectId> const& ids) {
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return Util::MakeWideString(std::string_view(input.ConsumeRandomLengthString(64)));
    case 1:
      return input.ConsumeBool();
    case 2:
      return Number<std::int16_t>(input);
    case 3:
      return Number<std::int32_t>(input);
    case 4:
      return Number<std::uint32_t>(input);
    case 5:
      return Number<std::int64_t>(input);
    case 6:
      return input.ConsumeFloatingPoint<double>();
    default:
      return ids[input.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
  }
}

// Edits the recorded items as the input says; true when it changed them.
bool Edit(std::vector<Item>& items, FuzzedDataProvider& input, std::vector<KrDbObjectId> const& ids) {
  std::vector<Item> const before = items;
  int const edits = input.ConsumeIntegralInRange<int>(0, 8);
  for (int e = 0; e < edits && input.remaining_bytes() > 0; ++e) {
    std::size_t const at = input.ConsumeIntegralInRange<std::size_t>(0, items.size());
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:  // replace (or append at the end)
        if (at < items.size()) {
          items[at] = NewItem(input, ids);
        } else {
          items.push_back(NewItem(input, ids));
        }
        break;
      case 1:  // insert
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), NewItem(input, ids));
        break;
      case 2:  // cut short
        items.resize(at);
        break;
      default:  // drop one
        if (at < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    }
  }
  return items != before;
}

// Objects of the database in id order, so that an input picks the same
// object every run.
std::vector<KrDbObject*> ObjectsOf(KrDbDatabase& database) {
  std::vector<KrDbObject*> objects;
  Korv::Db::ObjectTable::ForEach([&](KrDbObject* object) {
    if (object->database() == &database) objects.push_back(object);
  });
  std::sort(objects.begin(), objects.end(),
            [](KrDbObject* a, KrDbObject* b) { return a->objectId().value() < b->objectId().value(); });
  return objects;
}

void CheckNothingOpen() {
  if (Korv::Db::OpenObjectLedger::OpenCount() != 0) {
    std::fprintf(stderr, "objects left open: %ls\n", Korv::Db::OpenObjectLedger::Describe().c_str());
    std::abort();
  }
}

// What each object of the database files for undo, in id order, with its
// erased flag: what an untouched replay must give back.
struct Snapshot {
  std::vector<std::pair<bool, std::vector<Item>>> objects;
  bool operator==(Snapshot const&) const = default;
};

Snapshot SnapshotOf(KrDbDatabase& database) {
  Snapshot snapshot;
  for (KrDbObject* const object : ObjectsOf(database)) {
    Korv::Db::ObjectState const state = Korv::Db::ObjectAccess::Capture(*object);
    snapshot.objects.emplace_back(state.erased, ItemsOf(*state.items));
  }
  return snapshot;
}

// The database saves; when the record was the objects' own, every object
// is as it was before the replay.
void CheckReplayed(KrDbDatabase& database, Snapshot const* original) {
  std::string const saved = Korv::Db::FormatDrawing(database);
  if (original != nullptr && SnapshotOf(database) != *original) {
    std::fprintf(stderr, "replaying the objects' own record changed them; the drawing now:\n%s\n", saved.c_str());
    std::abort();
  }
}

// The term-xref map as a document keeps it: non-persistent, in the drawing's
// database, with names filed under parents.
void AddTermXrefMap(KrDbDatabase& database) {
  static bool const registered = [] {
    ExKrTermXrefMap::rxInit();
    return true;
  }();
  (void)registered;
  auto* const map = new ExKrTermXrefMap;
  map->AddToMap(L"master.dwg", ExKrTermXrefMap::Names{L"A101", L"Grid"});
  map->AddToMap(L"A101", L"SitePlan");
  map->AddToMap(L"", ExKrTermXrefMap::Names{});
  KrDbObjectId id;
  if (database.addKrDbObject(id, map) != Korv::eOk) std::abort();
  map->close();
  KrDbDatabase::markObjectNonPersistent(id, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> const& drawings = Drawings();
  std::string const& text = drawings[input.ConsumeIntegralInRange<std::size_t>(0, drawings.size() - 1)];

  // A stale id: its object was destroyed with its database.
  KrDbObjectId stale;
  {
    KrDbDatabase gone(true);
    stale = gone.modelSpaceId();
  }

  Korv::Db::DrawingContents contents;
  std::wstring error;
  if (Korv::Db::ParseDrawing(text, L"Z:\\fuzz.dwg", contents, error) != Korv::eOk) std::abort();
  KrDbDatabase database(false);
  Korv::Db::BuildDrawing(contents, database);
  AddTermXrefMap(database);
  std::vector<KrDbObject*> const objects = ObjectsOf(database);
  std::vector<KrDbObjectId> ids{KrDbObjectId(), stale};
  for (KrDbObject* const object : objects) ids.push_back(object->objectId());

  Snapshot const original = SnapshotOf(database);
  bool edited = false;
  KrDbUndoController& undo = *database.undoController();
  undo.beginUndoGroup();
  int const steps = input.ConsumeIntegralInRange<int>(1, 4);
  for (int s = 0; s < steps; ++s) {
    KrDbObject& object = *objects[input.ConsumeIntegralInRange<std::size_t>(0, objects.size() - 1)];
    Korv::Db::ObjectState state = Korv::Db::ObjectAccess::Capture(object);
    std::vector<Item> items = ItemsOf(*state.items);
    if (Edit(items, input, ids)) edited = true;
    state.items = FilerOf(items);
    if (input.ConsumeBool()) {
      state.erased = !state.erased;
      edited = true;
    }
    Korv::Db::ObjectAccess::Record(database, state);
  }
  if (undo.endUndoGroup() != Korv::eOk) std::abort();

  Snapshot const* const unchanged = edited ? nullptr : &original;
  undo.undo();
  CheckNothingOpen();
  CheckReplayed(database, unchanged);
  if (input.ConsumeBool()) {
    undo.redo();
    CheckNothingOpen();
    CheckReplayed(database, unchanged);
    undo.undo();
    CheckNothingOpen();
    CheckReplayed(database, unchanged);
  }
  return 0;
}
