// Opening a project of attached drawings and building its reference graph,
// at 1,000 and 10,000 drawings (100 and 1,000 quick; bench/xref_project_generator.h: four
// references per drawing, a fifth of the drawings shared by two parents, a
// twentieth of them attaching a missing file). Times are per drawing;
// BM_XrefScaling measures both sizes in the same run and reports how much
// longer the larger takes (10 means linear). peak_rss_MiB is the process's
// peak resident size so far; kib_per_drawing what one open project holds
// per drawing.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "bench/xref_project_generator.h"
#include "host/db/database.h"
#include "host/platform/path_mapping.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_graph.h"

namespace {

// Measures the time and memory of opening a project from disk and the time of building its graph.
// ProjectOf writes the files of a size once and hands out only paths; the benchmarks open
// databases of their own from them, so no open drawing is shared. Memory comes from the kernel's
// figures for the whole process, read before and after an open. The single-size benchmarks report
// absolute costs, BM_XrefScaling the ratios between sizes.
double RssMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The field must start the line and include its colon. stod skips the blanks and stops at the
    // unit: "VmRSS:  204800 kB" gives 204800 / 1024 = 200 MiB.
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  }
  // Reached when the file cannot be opened or has no such field.
  return 0;
}

struct Project {
  std::filesystem::path folder;
  std::wstring host;
};

Project const& ProjectOf(int drawings) {
  static std::map<int, Project> projects;
  auto found = projects.find(drawings);
  if (found != projects.end()) return found->second;
  Project project;
  project.folder = std::filesystem::temp_directory_path() /
                   ("korv-xref-bench-" + std::to_string(::getpid()) + "-" + std::to_string(drawings));
  Korv::Bench::ProjectShape shape;
  shape.drawings = drawings;
  Korv::Bench::WriteProject(project.folder, shape);
  project.host = Korv::Platform::ToHostPath((project.folder / "d0.dwg").string()).value();
  return projects.emplace(drawings, project).first->second;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) {
      // Spells out the same path as ProjectOf; a change to one must be made in the other, or the
      // folders stay on disk.
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                      ("korv-xref-bench-" + std::to_string(::getpid()) + "-" + std::to_string(size)),
                                  ignored);
    }
  }
} const cleanup;

void BM_OpenProject(benchmark::State& state) {
  Project const& project = ProjectOf(static_cast<int>(state.range(0)));
  double held = 0;
  for (auto _ : state) {
    double const before = RssMiB("VmRSS:");
    KrDbDatabase host(false);
    if (host.readDwgFile(project.host.c_str()) != Korv::eOk) state.SkipWithError("open failed");
    // Taken while host is still open, so it covers what the open project holds. The last
    // iteration's value is the one reported. The database's destruction, at the end of the body,
    // is part of the measured time.
    held = RssMiB("VmRSS:") - before;
    benchmark::DoNotOptimize(Korv::Xref::ReferencesOf(host).Databases().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // From MiB to KiB, then per drawing: 50 MiB held for 1,000 drawings is 51.2 KiB each.
  state.counters["kib_per_drawing"] = held * 1024.0 / static_cast<double>(state.range(0));
  state.counters["peak_rss_MiB"] = RssMiB("VmHWM:");
}
BENCHMARK(BM_OpenProject)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

void BM_BuildGraph(benchmark::State& state) {
  Project const& project = ProjectOf(static_cast<int>(state.range(0)));
  KrDbDatabase host(false);
  if (host.readDwgFile(project.host.c_str()) != Korv::eOk) state.SkipWithError("open failed");
  // Declared outside the loop so that its node count can be reported afterwards.
  KrDbXrefGraph graph;
  for (auto _ : state) {
    krdbGetHostDwgXrefGraph(&host, graph, false, true);
    // Runs on the finished graph and before the unresolved trees are marked, so the marking sees
    // the graph without cycles. The generated projects attach only higher-numbered drawings, so
    // what is timed here is the search for cycles, not their removal.
    krdbXrefBreakCycles(&host, graph);
    graph.markUnresolvedTrees();
    benchmark::DoNotOptimize(graph.numNodes());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["nodes"] = graph.numNodes();
}
BENCHMARK(BM_BuildGraph)->Apply(KorvBench::BothSizes)->Unit(benchmark::kMillisecond);

// Both sizes in one run: the ratio of the larger's time to the smaller's.
void BM_XrefScaling(benchmark::State& state) {
  auto time = [](auto&& work) {
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double openRatio = 0;
  double graphRatio = 0;
  for (auto _ : state) {
    double open[2] = {0, 0};
    double build[2] = {0, 0};
    int i = 0;
    for (int size : {KorvBench::Smaller(), KorvBench::Larger()}) {
      Project const& project = ProjectOf(size);
      // Local to the round, so the smaller project is closed before the larger is opened, and
      // outside both timings. The graph is declared later and so destroyed first, while its
      // database still exists.
      KrDbDatabase host(false);
      open[i] = time([&] { host.readDwgFile(project.host.c_str()); });
      KrDbXrefGraph graph;
      // Only the building itself is timed, without the cycle breaking and marking that
      // BM_BuildGraph includes.
      build[i] = time([&] { krdbGetHostDwgXrefGraph(&host, graph, false, true); });
      ++i;
    }
    openRatio = open[1] / open[0];
    graphRatio = build[1] / build[0];
  }
  state.counters["open_ratio_10k_to_1k"] = openRatio;
  state.counters["graph_ratio_10k_to_1k"] = graphRatio;
  std::string const sizes = KorvBench::Growth(KorvBench::Smaller(), KorvBench::Larger(), "drawings");
  KorvBench::Record({"open-growth", "opening a project (readDwgFile of the host, references loaded)",
                     "the same at a tenth of the drawings", sizes, openRatio});
  KorvBench::Record({"graph-growth", "building the project's reference graph", "the same at a tenth of the drawings",
                     sizes, graphRatio});
}
BENCHMARK(BM_XrefScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

KORV_BENCHMARK_MAIN()
