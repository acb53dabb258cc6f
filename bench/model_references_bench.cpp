// ApplyToModelReferences over drawings of 1,000 and 10,000 entities spread
// over 100 blocks (model space and 99 block definitions); every tenth
// entity is a model reference, half of them of the definition asked for.
// BM_ModelWalkScaling measures both sizes in one run and reports how much
// longer the larger takes (10 means linear), and how the walk compares with
// a bare one that lists the same entity ids without opening anything, and
// with one through the same iterators and class test that opens no entity.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "host/app/session.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/models/pellano_model.h"
#include "host/models/pellano_model_def.h"
#include "host/models/pellano_model_def_factory.h"
#include "host/platform/path_mapping.h"
#include "xrefservice/models/pl_model_def.h"

namespace {

// Model space is block 0 and the other 99 are added. The number stays fixed while the entities
// grow, so 1,000 entities put 10 in each block and 10,000 put 100.
constexpr int kBlocks = 100;

// The database is held by pointer, so moving a Drawing into the map leaves the database at the
// same address and the definition's id stays good.
struct Drawing {
  std::unique_ptr<KrDbDatabase> database;
  KrDbObjectId definition;
  int expected = 0;  // references of `definition`
};

// The model class must be loaded before this is called, because the definition is created through
// its class descriptor. setAt stores it in the dictionary and fills in the id, after which the
// definition and then the dictionary are closed.
KrDbObjectId AddDefinition(KrDbDatabase& database, const wchar_t* name) {
  PellanoModelDefFactory::createDefinitionDictionary(&database);
  KrDbDictionary* dictionary = nullptr;
  krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(&database), KrDb::kForWrite);
  auto* const definition = KrDbPellanoModelDef::cast(KrDbPellanoModelDef::desc()->create());
  KrDbObjectId id;
  dictionary->setAt(name, definition, id);
  definition->close();
  dictionary->close();
  return id;
}

// The run's host and drawings, made on first use and taken down by main()
// before the host library's own statics go.
std::optional<Korv::App::Session> session;
// Adding a second size does not move the first in a map, so the references DrawingOf returns hold
// until main() clears it.
std::map<int, Drawing> drawings;

// Starts the host on the first call, then builds a drawing once for each size. Callers fetch it
// before they start timing, so the build stays out of the results.
Drawing& DrawingOf(int entities) {
  if (!session) {
    Korv::App::SessionSettings settings;
    settings.modulePath = std::vector<std::wstring>{Korv::Platform::ToHostPath(KORV_BIM_DIR).value_or(L"")};
    session.emplace(std::move(settings));
  }
  if (auto found = drawings.find(entities); found != drawings.end()) return found->second;
  // Checked before anything is built, since the definitions and references below are created
  // through classes that this load provides.
  if (!Korv::Models::DemandLoadModelClasses()) throw std::runtime_error("KrBIMUnderlayZdx.zdx cannot be loaded");

  Drawing drawing;
  drawing.database = std::make_unique<KrDbDatabase>(true, true);
  KrDbDatabase& database = *drawing.database;
  drawing.definition = AddDefinition(database, L"office");
  // A second definition gives the walk references of the right class that it has to turn down.
  KrDbObjectId const other = AddDefinition(database, L"survey");

  std::vector<KrDbObjectId> blocks{database.modelSpaceId()};
  KrDbBlockTable* table = nullptr;
  database.getBlockTable(table, KrDb::kForWrite);
  for (int i = 1; i < kBlocks; ++i) {
    auto* const block = new KrDbBlockTableRecord;
    block->setName((L"B" + std::to_wstring(i)).c_str());
    KrDbObjectId id;
    table->add(id, block);
    block->close();
    blocks.push_back(id);
  }
  table->close();
  // Entities are dealt out to the blocks in turn. As 100 is a multiple of 20, each block ends up
  // with one kind: blocks 0, 20, 40, 60 and 80 hold references to the wanted definition, blocks
  // 10, 30, 50, 70 and 90 references to the other, and the rest plain entities. With 1,000
  // entities that is 100 references, 50 of them expected.
  for (int i = 0; i < entities; ++i) {
    // The block is opened and closed again for every entity, so no more than one is open for
    // writing at a time.
    KrDbBlockTableRecord* block = nullptr;
    krdbOpenObject(block, blocks[static_cast<std::size_t>(i % kBlocks)], KrDb::kForWrite);
    KrDbEntity* entity = nullptr;
    if (i % 10 == 0) {
      auto* const reference = KrDbPellanoModel::cast(KrDbPellanoModel::desc()->create());
      bool const ours = i % 20 == 0;
      reference->setDefinitionId(ours ? drawing.definition : other);
      drawing.expected += ours ? 1 : 0;
      entity = reference;
    } else {
      entity = new KrDbEntity;
    }
    block->appendKrDbEntity(entity);
    entity->close();
    block->close();
  }
  // Stored only when complete, so an exception while building leaves no half-made drawing to be
  // found by the next call.
  return drawings.emplace(entities, std::move(drawing)).first->second;
}

// Returns how many references the callback was given, which should equal the drawing's expected
// count.
int Walk(Drawing const& drawing) {
  int called = 0;
  ZdxUtil::PLModelDef::ApplyToModelReferences(drawing.definition, [&](KrDbPellanoModel*) { ++called; });
  return called;
}

// The bare minimum: every block's entity ids, read without opening an entity.
std::size_t BareWalk(Drawing const& drawing) {
  // Each block record is still opened here, so the ratio against this walk leaves out the cost of
  // opening entities but not that of opening blocks. Testing every id for null makes the loop read
  // each one.
  std::size_t seen = 0;
  KrDbBlockTable* table = nullptr;
  drawing.database->getBlockTable(table, KrDb::kForRead);
  for (KrDbObjectId const id : table->recordIds()) {
    KrDbBlockTableRecord* block = nullptr;
    if (krdbOpenObject(block, id, KrDb::kForRead) != Korv::eOk) continue;
    for (KrDbObjectId const entity : block->entityIds()) seen += entity.isNull() ? 0 : 1;
    block->close();
  }
  table->close();
  return seen;
}

// The same walk through the host's iterators with the class test, opening
// nothing: what ApplyToModelReferences adds to it is opening the references.
std::size_t ClassWalk(Drawing const& drawing) {
  // Counts model references of either definition, because the class alone does not tell them
  // apart: 100 for the drawing of 1,000 entities, where Walk finds 50.
  std::size_t seen = 0;
  KrRxClass const* const referenceClass = KrDbPellanoModel::desc();
  KrDbBlockTable* table = nullptr;
  drawing.database->getBlockTable(table, KrDb::kForRead);
  KrDbBlockTableIterator* rawBlocks = nullptr;
  table->newIterator(rawBlocks);
  // newIterator hands the iterator back through a raw pointer, which is wrapped at once so that it
  // is deleted on every way out.
  std::unique_ptr<KrDbBlockTableIterator> const blocks(rawBlocks);
  for (; !blocks->done(); blocks->step()) {
    KrDbBlockTableRecord* block = nullptr;
    if (blocks->getRecord(block, KrDb::kForRead) != Korv::eOk) continue;
    KrDbBlockTableRecordIterator* rawEntities = nullptr;
    block->newIterator(rawEntities);
    std::unique_ptr<KrDbBlockTableRecordIterator> const entities(rawEntities);
    for (; !entities->done(); entities->step()) {
      KrDbObjectId id;
      entities->getEntityId(id);
      // The class is asked of the id, so the entity stays closed. It may be null, hence the test
      // before isDerivedFrom.
      KrRxClass const* const cls = id.objectClass();
      seen += cls != nullptr && cls->isDerivedFrom(referenceClass) ? 1 : 0;
    }
    block->close();
  }
  table->close();
  return seen;
}

void BM_ApplyToModelReferences(benchmark::State& state) {
  Drawing const& drawing = DrawingOf(static_cast<int>(state.range(0)));
  // One untimed walk checks the answer first, so that a fast but wrong walk is not reported as a
  // result. After SkipWithError the timed loop does not run.
  if (Walk(drawing) != drawing.expected) state.SkipWithError("wrong references");
  for (auto _ : state) benchmark::DoNotOptimize(Walk(drawing));
  // Counts every entity in the drawing, not just the references, so the rate compares directly
  // with the two other walks: 500 iterations over 1,000 entities are 500,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyToModelReferences)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_BareBlockWalk(benchmark::State& state) {
  Drawing const& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BareWalk(drawing));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareBlockWalk)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_ClassTestWalk(benchmark::State& state) {
  Drawing const& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ClassWalk(drawing));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClassTestWalk)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_ModelWalkScaling(benchmark::State& state) {
  // The best of several runs of each, so that a busy machine does not
  // decide the ratio.
  auto best = [](auto&& work) {
    // Starts above any real time, so that the first run replaces it.
    double fastest = 1e30;
    for (int run = 0; run < 7; ++run) {
      auto const start = std::chrono::steady_clock::now();
      work();
      fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
  };
  double apply[2] = {0, 0};
  double bare[2] = {0, 0};
  double classes[2] = {0, 0};
  for (auto _ : state) {
    int i = 0;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) {
      // Fetched outside best(), so that building the drawing on first use is not in any of the
      // seven timings.
      Drawing const& drawing = DrawingOf(size);
      apply[i] = best([&] { benchmark::DoNotOptimize(Walk(drawing)); });
      bare[i] = best([&] { benchmark::DoNotOptimize(BareWalk(drawing)); });
      classes[i] = best([&] { benchmark::DoNotOptimize(ClassWalk(drawing)); });
      // Slot 0 holds the smaller size and slot 1 the larger, so [1] / [0] is growth with size.
      ++i;
    }
  }
  state.counters["apply_ratio_10k_to_1k"] = apply[1] / apply[0];
  state.counters["bare_ratio_10k_to_1k"] = bare[1] / bare[0];
  // This and the next counter compare two walks at the larger size instead of one walk at two
  // sizes: 6 ms for the full walk against 2 ms for the bare one gives 3.
  state.counters["apply_to_bare_10k"] = apply[1] / bare[1];
  state.counters["apply_to_class_walk_10k"] = apply[1] / classes[1];
  int const large = KorvBench::Larger();
  std::string const entities = KorvBench::Count(large) + " entities in " + std::to_string(kBlocks) + " blocks";
  KorvBench::Record({"apply-growth", "ApplyToModelReferences over every block", "the same at a tenth of the entities",
                     KorvBench::Growth(KorvBench::Smaller(), large, "entities"), apply[1] / apply[0]});
  KorvBench::Record({"apply-to-bare-walk", "ApplyToModelReferences over every block",
                     "listing every block's entity ids, opening no entity", entities, apply[1] / bare[1]});
  KorvBench::Record({"apply-to-class-walk", "ApplyToModelReferences over every block",
                     "the same iterators and class test, opening no entity", entities, apply[1] / classes[1]});
}
// One iteration is enough, as best() repeats each walk itself; the time reported for the benchmark
// also covers building any drawing not yet made.
BENCHMARK(BM_ModelWalkScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return KorvBench::RunGoogleBenchmarks(argc, argv, [] {
    // The drawings go first, so that their databases are destroyed while the host session is still
    // running.
    drawings.clear();
    session.reset();
  });
}
