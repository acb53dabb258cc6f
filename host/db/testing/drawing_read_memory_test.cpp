// The drawing reader running out of memory: one large allocation of a read
// fails, at every point of the read in turn (reading the file, parsing and
// checking it, building its objects). The read is refused with a status and
// a message naming the file, the database is whole (as it was, or a new
// empty drawing), and nothing is left open or leaked.
//
// Large allocations are the ones that fail first when memory runs short (a
// limit on the address space refuses them while small ones still fit), and
// the JSON library's values allocate small blocks where no exception may
// leave (while they are destroyed), so the small ones are left alone.
//
// A program of its own: it replaces the global allocation functions, so that
// an allocation anywhere in the process (the host library's and the C++
// library's included) can be made to fail.

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/drawing_file.h"
#include "host/db/entity.h"
#include "host/db/layer_table.h"
#include "host/db/layer_table_record.h"
#include "host/db/object_table.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"
#include "host/xref/testing/project_builder.h"

namespace {

constexpr std::size_t kLarge = 4096;

// Large allocations counted since the budget was set, and the one that
// fails (0: none).
std::size_t allocations = 0;
std::size_t failing = 0;
bool counting = false;
bool countingSmall = false;  // small allocations are counted too

void* Allocate(std::size_t size, std::size_t alignment) {
  if (counting && (size >= kLarge || countingSmall) && ++allocations == failing) throw std::bad_alloc();
  if (size == 0) size = 1;
  void* const memory = alignment <= alignof(std::max_align_t)
                           ? std::malloc(size)
                           : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// While one lives, large allocations are counted, and the `failAt`th of
// them fails (0: none).
class AllocationBudget {
 public:
  explicit AllocationBudget(std::size_t failAt = 0, bool small = false) {
    allocations = 0;
    failing = failAt;
    counting = true;
    countingSmall = small;
  }
  AllocationBudget(AllocationBudget const&) = delete;
  AllocationBudget& operator=(AllocationBudget const&) = delete;
  ~AllocationBudget() { counting = countingSmall = false; }
  static std::size_t Made() { return allocations; }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return Allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return Allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  try {
    return Allocate(size, static_cast<std::size_t>(alignment));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  try {
    return Allocate(size, static_cast<std::size_t>(alignment));
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::nothrow_t const&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::nothrow_t const&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, std::nothrow_t const&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, std::nothrow_t const&) noexcept { std::free(memory); }

namespace {

using Korv::Platform::Testing::ScratchFolder;

// A drawing with something of every part the reader builds: a layer, a
// block with an entity, references to it, and a dictionary entry.
void BuildDrawing(KrDbDatabase& db) {
  KrDbObjectId layer;
  {
    KrDbLayerTable* layers = nullptr;
    ASSERT_EQ(db.getLayerTable(layers, KrDb::kForWrite), Korv::eOk);
    auto* const record = new KrDbLayerTableRecord;
    record->setName(L"Walls");
    ASSERT_EQ(layers->add(layer, record), Korv::eOk);
    record->close();
    layers->close();
  }
  KrDbObjectId door;
  {
    KrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(db.getBlockTable(blocks, KrDb::kForWrite), Korv::eOk);
    auto* const block = new KrDbBlockTableRecord;
    block->setName(L"Door");
    ASSERT_EQ(blocks->add(door, block), Korv::eOk);
    auto* const leaf = new KrDbEntity;
    ASSERT_EQ(block->appendKrDbEntity(leaf), Korv::eOk);
    leaf->close();
    block->close();
    blocks->close();
  }
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
  for (int i = 0; i < 3000; ++i) {
    KrDbEntity* const entity = i % 2 == 0 ? new KrDbBlockReference(door) : new KrDbEntity;
    entity->setLayer(layer);
    ASSERT_EQ(space->appendKrDbEntity(entity), Korv::eOk);
    entity->close();
  }
  space->close();
  KrDbDictionary* named = nullptr;
  ASSERT_EQ(db.getNamedObjectsDictionary(named, KrDb::kForWrite), Korv::eOk);
  KrDbObjectId entry;
  auto* const inner = new KrDbDictionary;
  ASSERT_EQ(named->setAt(L"KORV_NOTES", inner, entry), Korv::eOk);
  inner->close();
  named->close();
}

TEST(DrawingReadMemory, AReadThatRunsOutOfMemoryIsRefusedAndLeavesTheDatabaseWhole) {
  ScratchFolder folder;
  std::wstring const file = folder.Host(L"plan.dwg");
  std::string written;
  {
    KrDbDatabase source;
    BuildDrawing(source);
    ASSERT_EQ(source.saveAs(file.c_str()), Korv::eOk);
    written = Korv::Db::FormatDrawing(source);
  }
  std::string const empty = Korv::Db::FormatDrawing(KrDbDatabase());

  std::size_t reading = 0;
  {
    KrDbDatabase db;
    AllocationBudget const count;
    ASSERT_EQ(db.readDwgFile(file.c_str()), Korv::eOk);
    reading = AllocationBudget::Made();
  }
  ASSERT_GT(reading, 10u);

  int refused = 0;
  for (std::size_t n = 1; n <= reading; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(reading) + " fails");
    Korv::Testing::NoOpenObjects const ledger;
    KrDbDatabase db;
    std::uint64_t const first = db.modelSpaceId().value();
    Korv::ErrorStatus status = Korv::eOk;
    {
      AllocationBudget const budget(n);
      status = db.readDwgFile(file.c_str());
    }
    if (status == Korv::eOk) {
      // The one allocation that failed was one the host can do without
      // (a cache, a reserve that a later step makes again).
      EXPECT_EQ(Korv::Db::FormatDrawing(db), written);
      continue;
    }
    EXPECT_EQ(status, Korv::eDrawingFileUnreadable);
    EXPECT_EQ(Util::MakeNarrowString(db.lastFileError()), Util::MakeNarrowString(file) + ": cannot be read: out of memory");
    // Whole: the drawing it was, or a new empty one; never a part of the
    // file's.
    EXPECT_EQ(Korv::Db::FormatDrawing(db), empty);
    ++refused;
    // No id the read issued names anything but an object of the database
    // (an object it could not adopt is gone from the id table too).
    std::uint64_t const last = KrDbDatabase().modelSpaceId().value();
    for (std::uint64_t id = first; id < last; ++id) {
      KrDbDatabase const* const owner = KrDb::databaseOf(KrDbObjectId::fromValue(id));
      EXPECT_TRUE(owner == nullptr || owner == &db) << id;
    }
  }
  RecordProperty("allocations", static_cast<int>(reading));
  RecordProperty("refused", refused);
  EXPECT_GT(refused, 0);

  KrDbDatabase db;
  ASSERT_EQ(db.readDwgFile(file.c_str()), Korv::eOk);
  EXPECT_EQ(Korv::Db::FormatDrawing(db), written);
}

// The status of the reference `name` of the drawing.
KrDb::XrefStatus StatusOf(KrDbDatabase& db, const wchar_t* name) {
  KrDbBlockTable* blocks = nullptr;
  if (db.getBlockTable(blocks, KrDb::kForRead) != Korv::eOk) return KrDb::kNotAnXref;
  KrDbObjectId id;
  blocks->getAt(name, id);
  blocks->close();
  KrDbBlockTableRecord* block = nullptr;
  if (krdbOpenObject(block, id, KrDb::kForRead) != Korv::eOk) return KrDb::kNotAnXref;
  KrDb::XrefStatus const status = block->xrefStatus();
  block->close();
  return status;
}

TEST(DrawingReadMemory, AnAttachedDrawingThatRunsOutOfMemoryIsUnresolvedAndTheHostOpens) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("plan.dwg").Attach(L"Grid", L"grid.dwg", {.instances = 1500}).Block(L"Door", 1500);
  project.Drawing("grid.dwg").Block(L"Column", 3000);
  project.Write();
  std::wstring const plan = project.Host("plan.dwg");
  std::size_t reading = 0;
  {
    KrDbDatabase db(false);
    AllocationBudget const count;
    ASSERT_EQ(db.readDwgFile(plan.c_str()), Korv::eOk);
    reading = AllocationBudget::Made();
    ASSERT_EQ(StatusOf(db, L"Grid"), KrDb::kResolved);
  }
  int hostRefused = 0;
  int referenceUnresolved = 0;
  for (std::size_t n = 1; n <= reading; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(reading) + " fails");
    Korv::Testing::NoOpenObjects const ledger;
    KrDbDatabase db(false);
    Korv::ErrorStatus status = Korv::eOk;
    {
      AllocationBudget const budget(n);
      status = db.readDwgFile(plan.c_str());
    }
    if (status != Korv::eOk) {
      ++hostRefused;
      EXPECT_EQ(status, Korv::eDrawingFileUnreadable);
      EXPECT_EQ(Util::MakeNarrowString(db.lastFileError()), Util::MakeNarrowString(plan) + ": cannot be read: out of memory");
      continue;
    }
    KrDb::XrefStatus const grid = StatusOf(db, L"Grid");
    EXPECT_TRUE(grid == KrDb::kResolved || grid == KrDb::kUnresolved) << grid;
    if (grid == KrDb::kUnresolved) ++referenceUnresolved;
  }
  EXPECT_GT(hostRefused, 0);
  EXPECT_GT(referenceUnresolved, 0);
}

// An entity of a reference drawing made on first ask: when there is no
// memory for it, its id answers as a stale one does, it stays deferred and
// counted, and the next ask makes it.
TEST(DrawingReadMemory, AnEntityMadeOnFirstAskWithoutMemoryIsMadeOnTheNext) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("grid.dwg").Block(L"Column", 3);  // model space inserts it three times
  project.Write();
  std::wstring const grid = project.Host("grid.dwg");
  Korv::Testing::NoOpenObjects const ledger;
  KrDbDatabase host;
  KrDbDatabase db(false, true);
  ASSERT_EQ(db.readDrawingOnly(grid.c_str(), &host), Korv::eOk);
  std::size_t const objects = db.objectCount();
  KrDbBlockTableRecord* block = nullptr;
  ASSERT_EQ(krdbOpenObject(block, db.modelSpaceId(), KrDb::kForRead), Korv::eOk);
  std::vector<KrDbObjectId> const entities = block->entityIds();
  block->close();
  ASSERT_EQ(entities.size(), 3U);
  ASSERT_TRUE(Korv::Db::ObjectTable::IsDeferred(entities[0]));
  std::size_t n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    bool made = false;
    {
      AllocationBudget const budget(n, true);
      made = KrDb::isValid(entities[0]);
    }
    if (made) break;
    EXPECT_TRUE(Korv::Db::ObjectTable::IsDeferred(entities[0]));
    EXPECT_EQ(db.objectCount(), objects);
    ASSERT_LT(n, 10U);
  }
  EXPECT_GT(n, 1U) << "the late build ran out of memory at least once";
  EXPECT_FALSE(Korv::Db::ObjectTable::IsDeferred(entities[0]));
  EXPECT_TRUE(Korv::Db::ObjectTable::IsDeferred(entities[1])) << "only what was asked for";
  EXPECT_EQ(db.objectCount(), objects);
  KrDbBlockReference* entity = nullptr;
  ASSERT_EQ(krdbOpenObject(entity, entities[0], KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(entity->ownerId(), db.modelSpaceId());
  EXPECT_EQ(entity->layerId(), db.layerZeroId());
  KrDbBlockTableRecord* column = nullptr;
  ASSERT_EQ(krdbOpenObject(column, entity->blockTableRecord(), KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(column->name(), L"Column");
  column->close();
  entity->close();
}

// A reference drawing whose build runs out of memory half-way leaves no id
// waiting to be made: what it deferred went with what it built.
TEST(DrawingReadMemory, AReferenceBuildThatRunsOutOfMemoryLeavesNothingDeferred) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("grid.dwg").Block(L"Column", 2000);
  project.Write();
  std::wstring const grid = project.Host("grid.dwg");
  KrDbDatabase host;
  std::size_t reading = 0;
  {
    KrDbDatabase db(false, true);
    AllocationBudget const count;
    ASSERT_EQ(db.readDrawingOnly(grid.c_str(), &host), Korv::eOk);
    reading = AllocationBudget::Made();
  }
  int refused = 0;
  for (std::size_t n = 1; n <= reading; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(reading) + " fails");
    Korv::Testing::NoOpenObjects const ledger;
    KrDbDatabase db(false, true);
    KrDbObjectId const before = Korv::Db::ObjectTable::Reserve();
    Korv::ErrorStatus status = Korv::eOk;
    {
      AllocationBudget const budget(n);
      status = db.readDrawingOnly(grid.c_str(), &host);
    }
    KrDbObjectId const after = Korv::Db::ObjectTable::Reserve();
    if (status == Korv::eOk) continue;
    ++refused;
    for (std::uint64_t id = before.value() + 1; id < after.value(); ++id) {
      ASSERT_FALSE(Korv::Db::ObjectTable::IsDeferred(KrDbObjectId::fromValue(id))) << "id " << id;
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
