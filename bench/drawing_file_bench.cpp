// Reading and saving drawing files, per entity, at two sizes (10,000 and
// 100,000 entities; 1,000 and 10,000 quick).
//
// A generated drawing holds N entities in model space: plain entities on ten
// layers and references to twenty blocks, a tenth of them erased. Each
// benchmark reports the time per entity; BM_Scaling measures both sizes in
// the same run and reports how much longer the larger takes (10 means
// linear). peak_rss_MiB is the process's peak resident size so far.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/layer_table.h"
#include "host/db/undo_controller.h"
#include "host/platform/path_mapping.h"

namespace {

// Both sizes come from one pair of constants, and the larger is ten times the smaller in the full
// and the quick setting alike, so a ratio near 10 means linear growth in either.
int const kSmall = KorvBench::Size(10000, 1000);
int const kLarge = KorvBench::Size(100000, 10000);

// Reads the kernel's own high-water mark for this process. The number follows the six characters
// of "VmHWM:" and is in kB; stod skips the leading blanks and stops at the unit, so "VmHWM:
// 204800 kB" gives 204800 / 1024 = 200. The result is 0 where the file or the line does not exist.
double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The process id in the name keeps two runs on one machine from overwriting each other's files.
// The result is a host path, so std::filesystem calls on it need ToNativePath first.
std::wstring HostPath(std::string const& name) {
  std::string const native = (std::filesystem::temp_directory_path() /
                              ("korv-bench-" + std::to_string(::getpid()) + "-" + name + ".dwg"))
                                 .string();
  return Korv::Platform::ToHostPath(native).value();
}

// Layers and blocks are made first because the entities refer to them by id. Each table is closed
// before the next step opens anything else.
void Generate(KrDbDatabase& db, int entities) {
  std::vector<KrDbObjectId> layers;
  KrDbLayerTable* layerTable = nullptr;
  db.getLayerTable(layerTable, KrDb::kForWrite);
  for (int i = 0; i < 10; ++i) {
    auto* const layer = new KrDbLayerTableRecord;
    layer->setName((L"Layer" + std::to_wstring(i)).c_str());
    KrDbObjectId id;
    layerTable->add(id, layer);
    layer->close();
    layers.push_back(id);
  }
  layerTable->close();
  std::vector<KrDbObjectId> blocks;
  KrDbBlockTable* blockTable = nullptr;
  db.getBlockTable(blockTable, KrDb::kForWrite);
  for (int i = 0; i < 20; ++i) {
    auto* const block = new KrDbBlockTableRecord;
    block->setName((L"Block" + std::to_wstring(i)).c_str());
    KrDbObjectId id;
    blockTable->add(id, block);
    block->close();
    blocks.push_back(id);
  }
  blockTable->close();
  // Switched off before the entity loop, so the appends and erasures below run with undo recording
  // disabled; this function does not turn it back on.
  db.undoController()->setUndoRecording(false);
  KrDbBlockTableRecord* space = nullptr;
  krdbOpenObject(space, db.modelSpaceId(), KrDb::kForWrite);
  // The remainders fix each entity's kind, layer and state, so every run builds the same drawing.
  // Entity 20 is plain, on layer 0 and erased; entity 23 refers to block 3, lies on layer 3 and
  // stays. Erased entities still count in the N that the times are divided by.
  for (int i = 0; i < entities; ++i) {
    KrDbEntity* const entity =
        i % 2 == 0 ? new KrDbEntity : new KrDbBlockReference(blocks[static_cast<std::size_t>(i) % blocks.size()]);
    entity->setLayer(layers[static_cast<std::size_t>(i) % layers.size()]);
    // The entity joins the block before it may be erased, and it remains open through both steps
    // until its own close.
    space->appendKrDbEntity(entity);
    if (i % 10 == 0) entity->erase();
    entity->close();
  }
  space->close();
}

// A file of `entities` entities, written once per size.
std::wstring const& SampleFile(int entities) {
  // Map nodes do not move when others are added, so the returned reference stays good for the rest
  // of the run.
  static std::map<int, std::wstring> files;
  auto found = files.find(entities);
  if (found == files.end()) {
    KrDbDatabase db;
    Generate(db, entities);
    std::wstring const path = HostPath("sample-" + std::to_string(entities));
    if (db.saveAs(path.c_str()) != Korv::eOk) std::abort();
    found = files.emplace(entities, path).first;
  }
  return found->second;
}

// SampleFile comes before the clock starts, so generating the file on first use is not timed. The
// inner block ends the database's life before the clock is read again, which puts its destruction
// inside the measured time.
double SecondsToRead(int entities) {
  std::wstring const& path = SampleFile(entities);
  auto const start = std::chrono::steady_clock::now();
  {
    KrDbDatabase db(false);
    if (db.readDwgFile(path.c_str()) != Korv::eOk) std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The caller generates the database beforehand and may pass the same one repeatedly, so the time
// is that of saveAs alone.
double SecondsToSave(KrDbDatabase& db, std::wstring const& path) {
  auto const start = std::chrono::steady_clock::now();
  if (db.saveAs(path.c_str()) != Korv::eOk) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Read(benchmark::State& state) {
  int const entities = static_cast<int>(state.range(0));
  SampleFile(entities);
  for (auto _ : state) state.SetIterationTime(SecondsToRead(entities));
  // A rate divides the value by the measured seconds and kInvert turns it over, which leaves
  // nanoseconds per entity. Four iterations of 10,000 entities in 0.2 s give 4e-5 / 0.2 = 2e-4,
  // inverted 5,000 ns.
  state.counters["ns_per_entity"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * entities * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_Save(benchmark::State& state) {
  int const entities = static_cast<int>(state.range(0));
  KrDbDatabase db;
  Generate(db, entities);
  std::wstring const path = HostPath("save-" + std::to_string(entities));
  for (auto _ : state) state.SetIterationTime(SecondsToSave(db, path));
  std::filesystem::remove(Korv::Platform::ToNativePath(path).value());
  state.counters["ns_per_entity"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * entities * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The mark never falls within a process, so it includes generating the drawing and whatever
  // benchmarks ran earlier.
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// The larger size against the smaller, in the same run: near 10 is linear.
void BM_Scaling(benchmark::State& state) {
  KrDbDatabase small;
  KrDbDatabase large;
  Generate(small, kSmall);
  Generate(large, kLarge);
  std::wstring const smallPath = HostPath("scale-small");
  std::wstring const largePath = HostPath("scale-large");
  double read = 0;
  double save = 0;
  for (auto _ : state) {
    // Each iteration overwrites both ratios, so the counters and records carry those of the last
    // one.
    save = SecondsToSave(large, largePath) / SecondsToSave(small, smallPath);
    read = SecondsToRead(kLarge) / SecondsToRead(kSmall);
  }
  std::filesystem::remove(Korv::Platform::ToNativePath(smallPath).value());
  std::filesystem::remove(Korv::Platform::ToNativePath(largePath).value());
  // The counter names stay the same in a quick run, although the sizes are then 10,000 and 1,000.
  state.counters["read_ratio_100k_10k"] = read;
  state.counters["save_ratio_100k_10k"] = save;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  std::string const sizes = KorvBench::Growth(kSmall, kLarge, "entities");
  KorvBench::Record({"read-growth", "reading a drawing file", "the same at a tenth of the entities", sizes, read});
  KorvBench::Record({"save-growth", "saving a drawing file", "the same at a tenth of the entities", sizes, save});
}

// UseManualTime is what makes the SetIterationTime values count; without it the untimed parts of
// SecondsToRead would enter the result.
BENCHMARK(BM_Read)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scaling)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return KorvBench::RunGoogleBenchmarks(argc, argv, [] {
    for (int const size : {kSmall, kLarge}) {
      // This has to follow the last read: SampleFile remembers the path after the file is gone and
      // would hand it out again without rewriting it.
      std::filesystem::remove(Korv::Platform::ToNativePath(SampleFile(size)).value());
    }
  });
}
