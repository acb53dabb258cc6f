// Underlays at 1,000 and 10,000 PDF definitions in one drawing (100 and
// 1,000 quick), each of its own one-page file: the list reload of every
// definition (each file opened with poppler again), UnderlayDef::ObjectId for the last definition (the
// walk's worst case), a request that looks up every definition by path in
// turn (what a reload request over all underlays does), and the bare walk
// of the dictionary as the baseline. BM_UnderlayScaling measures both
// sizes in one run and reports how much longer the larger takes (10 means
// linear, 100 quadratic).

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/platform/path_mapping.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_definition.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace {

// Times underlay look-ups and reloads on drawings whose PDF definitions differ only in name and
// path. DrawingOf builds a drawing for each size on first use and keeps it, so the benchmarks
// share it and pay for it outside their timing. The small functions that follow it each do one
// operation on such a drawing; the single-size benchmarks loop over them, and BM_UnderlayScaling
// runs all four on both sizes and records the ratios.
std::filesystem::path FolderOf(int definitions) {
  return std::filesystem::temp_directory_path() /
         ("korv-underlay-bench-" + std::to_string(::getpid()) + "-" + std::to_string(definitions));
}

// Removes the folders of both sizes at process exit; one that was never made is no error for
// remove_all. DrawingOf with any other size would leave its folder behind.
struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) std::filesystem::remove_all(FolderOf(size), ignored);
  }
} const cleanup;

// Initialised before main, and so before a benchmark starts the host session; what it calls must
// work without one.
KrString const kPdf = KrDbUnderlayDefinition::dictionaryKey(KrDbPdfDefinition::desc());

// The database belongs to the document, which stays open, and is only borrowed here. Entry i of
// files and entry i of records stand for the same definition.
struct Drawing {
  KrDbDatabase* database = nullptr;
  std::vector<std::wstring> files;  // host paths, in dictionary order
  std::vector<Attachment::FileData> records;
};

// One host session for the run; each size's drawing made on first use.
Drawing& DrawingOf(int definitions) {
  KorvBench::RunSession();
  static std::map<int, Drawing> drawings;
  auto found = drawings.find(definitions);
  if (found != drawings.end()) return found->second;
  std::filesystem::create_directories(FolderOf(definitions));
  std::string const pdf = Korv::Underlays::Testing::PdfFile(1);
  Drawing drawing;
  KrApDocument* document = nullptr;
  krDocManagerPtr()->newDocument(document);
  drawing.database = document->database();
  KrDbObjectId const dictionaryId =
      Korv::Underlays::DefinitionDictionaryId(*drawing.database, KrDbPdfDefinition::desc(), true);
  KrDbDictionary* dictionary = nullptr;
  krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite);
  for (int i = 0; i < definitions; ++i) {
    std::filesystem::path const file = FolderOf(definitions) / ("sheet-" + std::to_string(i) + ".pdf");
    std::ofstream(file, std::ios::binary) << pdf;
    drawing.files.push_back(Korv::Platform::ToHostPath(file.string()).value());
    // The unique_ptr holds the definition until setAt has entered it in the dictionary and filled
    // in its id. After that release gives up ownership, as a delete here would take the object
    // away from the database; close only ends the access.
    auto definition = std::make_unique<KrDbPdfDefinition>();
    definition->setSourceFileName(drawing.files.back().c_str());
    definition->setItemName(L"1");
    KrDbObjectId id;
    dictionary->setAt((L"sheet-" + std::to_wstring(i)).c_str(), definition.get(), id);
    definition.release()->close();
    drawing.records.emplace_back(Attachment::FileIdentifier(id, Attachment::FileType::PdfUnderlay));
  }
  // Ends the write access that was held over the whole loop, before a look-up opens the
  // dictionary.
  dictionary->close();
  // A map's elements do not move when others are added, so the reference stays good after the
  // second size is built.
  return drawings.emplace(definitions, std::move(drawing)).first->second;
}

// Works on a copy, so the kept records are the same for every iteration. The copying is inside the
// timing, for both sizes alike.
void ListReload(Drawing& drawing) {
  std::vector<Attachment::FileData> records = drawing.records;
  std::vector<Korv::ErrorStatus> statuses;
  benchmark::DoNotOptimize(ZdxUtil::UnderlayRef::Reload(records, statuses));
}

void LookUpLast(Drawing& drawing) {
  benchmark::DoNotOptimize(
      ZdxUtil::UnderlayDef::ObjectId(kPdf, Util::AbsoluteFilePath(drawing.files.back()), drawing.database));
}

// Where a look-up visits the entries up to its match, the work is quadratic: about 500,000 visits
// for 1,000 definitions and 50 million for 10,000, a ratio of 100.
void LookUpEvery(Drawing& drawing) {
  for (std::wstring const& file : drawing.files) {
    benchmark::DoNotOptimize(ZdxUtil::UnderlayDef::ObjectId(kPdf, Util::AbsoluteFilePath(file), drawing.database));
  }
}

// The least a look-up over the dictionary can do: visit its entries.
void WalkEntries(Drawing& drawing) {
  KrDbDictionary* dictionary = nullptr;
  krdbOpenObject(dictionary, ZdxUtil::UnderlayDictionary::GetDictId(kPdf, drawing.database), KrDb::kForRead);
  std::size_t count = 0;
  // Reading each id and counting gives the loop a result; without one the compiler could drop the
  // walk.
  for (KrDbDictionary::Entry const& entry : dictionary->entries()) count += entry.id.isNull() ? 0 : 1;
  benchmark::DoNotOptimize(count);
  dictionary->close();
}

void BM_UnderlayListReload(benchmark::State& state) {
  Drawing& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) ListReload(drawing);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnderlayListReload)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_UnderlayObjectIdOfTheLast(benchmark::State& state) {
  Drawing& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) LookUpLast(drawing);
  // Counts every definition as an item, though an iteration makes one look-up. Items per second
  // then stay level between the sizes if the look-up is linear, and fall by ten if it is
  // quadratic.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnderlayObjectIdOfTheLast)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_UnderlayDictionaryWalk(benchmark::State& state) {
  Drawing& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) WalkEntries(drawing);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnderlayDictionaryWalk)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_UnderlayScaling(benchmark::State& state) {
  auto time = [](auto&& work) {
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Index 0 is the smaller size and 1 the larger. The loop assigns and does not add up, so with
  // more than one iteration only the last would count.
  double reload[2] = {0, 0};
  double last[2] = {0, 0};
  double every[2] = {0, 0};
  double walk[2] = {0, 0};
  for (auto _ : state) {
    int i = 0;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) {
      // Outside the timed calls, because the first use of a size writes its files and fills its
      // dictionary.
      Drawing& drawing = DrawingOf(size);
      reload[i] = time([&] { ListReload(drawing); });
      last[i] = time([&] { LookUpLast(drawing); });
      every[i] = time([&] { LookUpEvery(drawing); });
      walk[i] = time([&] { WalkEntries(drawing); });
      ++i;
    }
  }
  state.counters["list_reload_ratio_10k_to_1k"] = reload[1] / reload[0];
  state.counters["object_id_ratio_10k_to_1k"] = last[1] / last[0];
  state.counters["every_object_id_ratio_10k_to_1k"] = every[1] / every[0];
  // Sets the look-up against the bare walk at the same size: 6 ms over 2 ms gives 3, the cost per
  // entry beyond visiting it.
  state.counters["object_id_to_walk_at_10k"] = last[1] / walk[1];
  state.counters["every_object_id_seconds_at_10k"] = every[1];
  std::string const sizes = KorvBench::Growth(KorvBench::Smaller(), KorvBench::Larger(), "PDF definitions");
  std::string const smaller = "the same at a tenth of the definitions";
  KorvBench::Record({"list-reload-growth", "the list reload of every underlay (each file opened again)", smaller,
                     sizes, reload[1] / reload[0]});
  KorvBench::Record({"object-id-growth", "UnderlayDef::ObjectId of the last definition", smaller, sizes,
                     last[1] / last[0]});
  KorvBench::Record({"object-id-to-walk", "UnderlayDef::ObjectId of the last definition",
                     "visiting every entry of the dictionary", KorvBench::Count(KorvBench::Larger()) + " definitions",
                     last[1] / walk[1]});
  KorvBench::Record({"every-object-id-growth", "every definition looked up by its path in turn (a request over all)",
                     smaller, sizes, every[1] / every[0]});
}
BENCHMARK(BM_UnderlayScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

KORV_BENCHMARK_MAIN()
