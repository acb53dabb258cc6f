// Raster images at 1,000 and 10,000 definitions in one drawing (100 and
// 1,000 quick), each with a file of its own:
//   BM_ListReload        the module's list reload of every image record;
//   BM_ObjectIdLookup    RasterImageDef::ObjectId of one path, the last
//                        definition's (the worst case of the walk);
//   BM_DictionaryWalk    the bare minimum of that walk: open the dictionary
//                        and every entry, close them (the baseline);
//   BM_Scaling           both sizes in one run, with how much longer the
//                        larger takes (10 means linear, 100 quadratic), a
//                        request that looks every image up by path, and
//                        every image's name looked up by id.

#include <unistd.h>

#include <chrono>
#include <filesystem>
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
#include "host/images/image_operations.h"
#include "host/images/raster_image_def.h"
#include "host/images/testing/sample_images.h"
#include "host/platform/path_mapping.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/images/raster_image_def.h"

namespace {

std::filesystem::path FolderOf(int images) {
  return std::filesystem::temp_directory_path() /
         ("korv-image-bench-" + std::to_string(::getpid()) + "-" + std::to_string(images));
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) std::filesystem::remove_all(FolderOf(size), ignored);
  }
} const cleanup;

struct Drawing {
  KrApDocument* document = nullptr;
  std::vector<std::wstring> paths;  // host paths of the images' files, in dictionary order
};

// One host session for the run; each size's drawing is made on first use,
// as IMAGEATTACH would make it, and kept open as a document.
Drawing const& DrawingOf(int images) {
  KorvBench::RunSession();
  static std::map<int, Drawing> drawings;
  if (auto found = drawings.find(images); found != drawings.end()) {
    krDocManagerPtr()->setCurDocument(found->second.document);
    return found->second;
  }
  std::filesystem::path const folder = FolderOf(images);
  std::filesystem::create_directories(folder);
  Korv::Images::Testing::WritePng((folder / "seed.png").string(), 2, 2, 3);
  Drawing drawing;
  krDocManagerPtr()->newDocument(drawing.document);
  KrDbDatabase& database = *drawing.document->database();
  database.saveAs(Korv::Platform::ToHostPath((folder / "images.dwg").string()).value_or(L"").c_str());
  for (int i = 0; i < images; ++i) {
    std::string const file = "image-" + std::to_string(i) + ".png";
    std::filesystem::copy_file(folder / "seed.png", folder / file);
    std::wstring const path = Korv::Platform::ToHostPath((folder / file).string()).value_or(L"");
    KrDbObjectId id;
    Korv::Images::DefineImage(database, L"Image" + std::to_wstring(i), path, id);
    drawing.paths.push_back(path);
  }
  return drawings.emplace(images, std::move(drawing)).first->second;
}

KrDbDatabase const* Database(Drawing const& drawing) { return drawing.document->database(); }

void ListReload(Drawing const& drawing) {
  std::vector<Attachment::FileData> records;
  ZdxUtil::ImageDictionary::getDefinitions(Database(drawing), records);
  std::vector<Korv::ErrorStatus> statuses;
  benchmark::DoNotOptimize(ZdxUtil::RasterImage::Reload(records, statuses));
}

void LookUpLast(Drawing const& drawing) {
  benchmark::DoNotOptimize(
      ZdxUtil::RasterImageDef::ObjectId(Util::AbsoluteFilePath(drawing.paths.back()), Database(drawing)));
}

void WalkDictionary(Drawing const& drawing) {
  KrDbDictionary* const dictionary = ZdxUtil::ImageDictionary::Get(Database(drawing));
  std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary->newIterator());
  for (; !entries->done(); entries->next()) {
    KrDbObject* entry = nullptr;
    if (krdbOpenObject(entry, entries->objectId(), KrDb::kForRead) == Korv::eOk) entry->close();
  }
  dictionary->close();
}

void BM_ListReload(benchmark::State& state) {
  Drawing const& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) ListReload(drawing);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListReload)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_ObjectIdLookup(benchmark::State& state) {
  Drawing const& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) LookUpLast(drawing);
}
BENCHMARK(BM_ObjectIdLookup)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMicrosecond);

void BM_DictionaryWalk(benchmark::State& state) {
  Drawing const& drawing = DrawingOf(static_cast<int>(state.range(0)));
  for (auto _ : state) WalkDictionary(drawing);
}
BENCHMARK(BM_DictionaryWalk)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMicrosecond);

template <typename Fn>
double Seconds(Fn&& fn, int repeat = 1) {
  auto const start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeat;
}

void BM_Scaling(benchmark::State& state) {
  double reload[2] = {0, 0};
  double lookup[2] = {0, 0};
  double walk[2] = {0, 0};
  double all[2] = {0, 0};
  double names[2] = {0, 0};
  for (auto _ : state) {
    int i = 0;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) {
      Drawing const& drawing = DrawingOf(size);
      reload[i] = Seconds([&] { ListReload(drawing); }, 3);
      lookup[i] = Seconds([&] { LookUpLast(drawing); }, 20);
      walk[i] = Seconds([&] { WalkDictionary(drawing); }, 20);
      // A request over all images: every record's path looked up once. At
      // 10,000 a tenth of the paths, scaled up, keeps the run short.
      int const step = size >= 10000 ? 10 : 1;
      all[i] = Seconds([&] {
                 for (std::size_t p = 0; p < drawing.paths.size(); p += step) {
                   benchmark::DoNotOptimize(
                       ZdxUtil::RasterImageDef::ObjectId(Util::AbsoluteFilePath(drawing.paths[p]), Database(drawing)));
                 }
               }) * step;
      // Every image's name by id, as the list reload's display names ask.
      std::vector<Attachment::FileData> records;
      ZdxUtil::ImageDictionary::getDefinitions(Database(drawing), records);
      names[i] = Seconds([&] {
        for (Attachment::FileData const& record : records) {
          benchmark::DoNotOptimize(ZdxUtil::ImageDictionary::NameAt(record.KrdbObjectId()));
        }
      });
      ++i;
    }
  }
  state.counters["all_names_1k_ms"] = names[0] * 1e3;
  state.counters["all_names_ratio_10k_to_1k"] = names[1] / names[0];
  state.counters["reload_1k_ms"] = reload[0] * 1e3;
  state.counters["reload_ratio_10k_to_1k"] = reload[1] / reload[0];
  state.counters["lookup_ratio_10k_to_1k"] = lookup[1] / lookup[0];
  state.counters["lookup_to_bare_walk_10k"] = lookup[1] / walk[1];
  state.counters["all_lookups_1k_ms"] = all[0] * 1e3;
  state.counters["all_lookups_ratio_10k_to_1k"] = all[1] / all[0];
  std::string const sizes = KorvBench::Growth(KorvBench::Smaller(), KorvBench::Larger(), "images");
  std::string const smaller = "the same at a tenth of the images";
  KorvBench::Record({"list-reload-growth", "the list reload of every image", smaller, sizes, reload[1] / reload[0]});
  KorvBench::Record({"object-id-growth", "RasterImageDef::ObjectId of the last definition", smaller, sizes,
                     lookup[1] / lookup[0]});
  KorvBench::Record({"object-id-to-walk", "RasterImageDef::ObjectId of the last definition",
                     "opening and closing every entry of the dictionary",
                     KorvBench::Count(KorvBench::Larger()) + " images", lookup[1] / walk[1]});
  KorvBench::Record({"every-object-id-growth", "every image looked up by its path in turn (a request over all)",
                     smaller, sizes, all[1] / all[0]});
  KorvBench::Record({"names-by-id-growth", "every image's name looked up by id", smaller, sizes,
                     names[1] / names[0]});
}
BENCHMARK(BM_Scaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

KORV_BENCHMARK_MAIN()
