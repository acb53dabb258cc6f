// The module's look-ups over a project of attached drawings, at 1,000 and
// 10,000 drawings (bench/xref_project_generator.h's projects: four
// references per drawing, a fifth of the drawings shared by two parents, a
// twentieth attaching a missing file): GetXrefObjectId and IsNested on the
// current drawing (each builds the graph), FindXrefDatabase on a graph
// built once. Each looks for the last drawing of the project, the worst
// case. BM_LookupScaling measures both sizes in one run and reports how
// much longer the larger takes (10 means linear).

// g++ 12 at -O3 warns falsely (-Wrestrict) about the generator's string
// concatenations, where they are inlined into this file.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "bench/xref_project_generator.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/platform/path_mapping.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/references/xref_lookup.h"
#include "xrefservice/references/xref_state.h"

namespace {

std::filesystem::path FolderOf(int drawings) {
  return std::filesystem::temp_directory_path() /
         ("korv-lookup-bench-" + std::to_string(::getpid()) + "-" + std::to_string(drawings));
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) std::filesystem::remove_all(FolderOf(size), ignored);
  }
} const cleanup;

// One host session for the run, with each size's project open as a
// document (opened on first use).
struct Project {
  KrApDocument* document = nullptr;
  std::wstring last;  // the last drawing's host path
};

Project const& ProjectOf(int drawings) {
  KorvBench::RunSession();
  static std::map<int, Project> projects;
  auto found = projects.find(drawings);
  if (found != projects.end()) {
    krDocManagerPtr()->setCurDocument(found->second.document);
    return found->second;
  }
  Korv::Bench::ProjectShape shape;
  shape.drawings = drawings;
  Korv::Bench::WriteProject(FolderOf(drawings), shape);
  Project project;
  auto host = [&](std::string const& name) {
    return Korv::Platform::ToHostPath((FolderOf(drawings) / name).string()).value();
  };
  krDocManagerPtr()->openDocument(host("d0.dwg").c_str(), project.document);
  project.last = host("d" + std::to_string(drawings - 1) + ".dwg");
  return projects.emplace(drawings, project).first->second;
}

KrDbDatabase& Host(Project const& project) { return *project.document->database(); }

void BM_GetXrefObjectId(benchmark::State& state) {
  Project const& project = ProjectOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ZdxUtil::GetXrefObjectId(Host(project), project.last));
  if (ZdxUtil::GetXrefObjectId(Host(project), project.last).isNull()) state.SkipWithError("not found");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetXrefObjectId)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_FindXrefDatabase(benchmark::State& state) {
  Project const& project = ProjectOf(static_cast<int>(state.range(0)));
  KrDbXrefGraph graph;
  krdbGetHostDwgXrefGraph(&Host(project), graph);
  Util::AbsoluteFilePath const path(project.last);
  for (auto _ : state) benchmark::DoNotOptimize(ZdxUtil::FindXrefDatabase(path, graph));
  if (ZdxUtil::FindXrefDatabase(path, graph) == nullptr) state.SkipWithError("not found");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindXrefDatabase)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_IsNested(benchmark::State& state) {
  Project const& project = ProjectOf(static_cast<int>(state.range(0)));
  Attachment::FileData const record(project.last);
  for (auto _ : state) benchmark::DoNotOptimize(ZdxUtil::Xref::IsNested(Host(project), record));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsNested)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_LookupScaling(benchmark::State& state) {
  auto time = [](auto&& work) {
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double idRatio = 0;
  double findRatio = 0;
  double nestedRatio = 0;
  for (auto _ : state) {
    double id[2] = {0, 0};
    double find[2] = {0, 0};
    double nested[2] = {0, 0};
    int i = 0;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) {
      Project const& project = ProjectOf(size);
      id[i] = time([&] { benchmark::DoNotOptimize(ZdxUtil::GetXrefObjectId(Host(project), project.last)); });
      KrDbXrefGraph graph;
      krdbGetHostDwgXrefGraph(&Host(project), graph);
      Util::AbsoluteFilePath const path(project.last);
      find[i] = time([&] { benchmark::DoNotOptimize(ZdxUtil::FindXrefDatabase(path, graph)); });
      Attachment::FileData const record(project.last);
      nested[i] = time([&] { benchmark::DoNotOptimize(ZdxUtil::Xref::IsNested(Host(project), record)); });
      ++i;
    }
    idRatio = id[1] / id[0];
    findRatio = find[1] / find[0];
    nestedRatio = nested[1] / nested[0];
  }
  state.counters["object_id_ratio_10k_to_1k"] = idRatio;
  state.counters["find_database_ratio_10k_to_1k"] = findRatio;
  state.counters["is_nested_ratio_10k_to_1k"] = nestedRatio;
  std::string const sizes = KorvBench::Growth(KorvBench::Smaller(), KorvBench::Larger(), "drawings");
  std::string const smaller = "the same at a tenth of the drawings";
  KorvBench::Record({"get-xref-object-id-growth", "GetXrefObjectId of the last drawing (builds the graph)", smaller,
                     sizes, idRatio});
  KorvBench::Record({"find-xref-database-growth", "FindXrefDatabase of the last drawing on a graph built once",
                     smaller, sizes, findRatio});
  KorvBench::Record({"is-nested-growth", "IsNested of the last drawing (builds the graph)", smaller, sizes,
                     nestedRatio});
}
BENCHMARK(BM_LookupScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

KORV_BENCHMARK_MAIN()
