// The add-in's requests over synthetic projects, with ratios measured in
// the same run:
//
//   BM_NestedChildrenGrowth   nested children of projects of 1,000 and
//                             10,000 drawings (shared nesting, two images and
//                             a PDF underlay in each drawing), each inside
//                             an AutoEnableRequestCache of its own (so the
//                             graph is built each time); "growth" is the
//                             larger's time over the smaller's (goal: at
//                             most 11 for 10 times the drawings).
//   BM_AllRoutesAgainstOurs   the nested children as a walk of every route
//                             would give them (a copy of that walk, kept
//                             here only) against ours, on lattices of depth
//                             12, 16 and 20 (2^depth routes); "ratio" is
//                             the all-routes time over ours.
//   BM_LocalStatusAgainstRead local status of 1,000 files of 1 MiB, the
//                             repository client library loaded, against
//                             reading the same files with read(); "ratio"
//                             is local status over read (goal: at most 1.2).
//
// Quick (KORV_BENCH_QUICK=1): 100 and 1,000 drawings, depths 8, 10 and 12,
// 50 files.
//
// Run from the release build: bin/requests_bench.

#pragma GCC diagnostic ignored "-Wrestrict"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "bench/request_project_generator.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/platform/path_mapping.h"
#include "host/xref/xref_settings.h"
#include "xrefservice/records/file_identifier.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/korvan_nested_children.h"
#include "xrefservice/request/local_status.h"

namespace {

using Attachment::FileData;
using Clock = std::chrono::steady_clock;

// Sets each request against a yardstick timed in the same process and records the ratio of the
// two. Projects are written to the temporary folder on first use; OpenOnce keeps the opened
// documents for the rest of the run, so benchmarks can share them, and makes the wanted one
// current. A benchmark prepares its data untimed, runs both sides through Seconds inside the loop,
// and turns the sums into counters and a record. Two of the three withhold the record when the
// check on their results fails.
std::filesystem::path Folder(std::string const& name) {
  return std::filesystem::temp_directory_path() / ("korv-requests-bench-" + std::to_string(::getpid()) + "-" + name);
}

// Deletes the listed folders when the static in Folders() is destroyed at normal process exit,
// after the benchmarks are done with the files. Failures go to the error_code, as an exception
// must not leave a destructor.
struct Cleanup {
  std::vector<std::filesystem::path> folders;
  ~Cleanup() {
    std::error_code ignored;
    for (auto const& folder : folders) std::filesystem::remove_all(folder, ignored);
  }
};
Cleanup& Folders() {
  static Cleanup cleanup;
  return cleanup;
}

std::wstring Host(std::filesystem::path const& path) { return Korv::Platform::ToHostPath(path.string()).value(); }

// Writes and opens a project the first time its name is asked for, and afterwards gives the same
// document. The name alone is the key: write and host are ignored once it is known, so whatever
// changes the content must be in the name.
KrApDocument& OpenOnce(std::string const& name, std::function<void(std::filesystem::path const&)> const& write,
                       std::string const& host) {
  static std::map<std::string, KrApDocument*> open;
  KorvBench::RunSession();
  auto found = open.find(name);
  if (found == open.end()) {
    std::filesystem::path const folder = Folder(name);
    Folders().folders.push_back(folder);
    write(folder);
    KrApDocument* document = nullptr;
    krDocManagerPtr()->openDocument(Host(folder / host).c_str(), document);
    found = open.emplace(name, document).first;
  }
  // Done for a known name too, as another project may have been made current since.
  krDocManagerPtr()->setCurDocument(found->second);
  return *found->second;
}

KrApDocument& Project(int drawings) {
  return OpenOnce("project-" + std::to_string(drawings),
                  [drawings](std::filesystem::path const& folder) {
                    Korv::Bench::RequestProjectShape shape;
                    shape.drawings = drawings;
                    Korv::Bench::WriteRequestProject(folder, shape);
                  },
                  "d0.dwg");
}

KrApDocument& Lattice(int levels) {
  // Set before the drawing is opened, and again on each call, also when the lattice is already
  // open. Depth 12 gives a limit of 14, two above the lattice's own depth. The value is not put
  // back, so it stays for what runs later.
  Korv::Xref::Settings::Instance().SetMaxNestingDepth(levels + 2);
  return OpenOnce("lattice-" + std::to_string(levels),
                  [levels](std::filesystem::path const& folder) { Korv::Bench::WriteLattice(folder, levels); },
                  "host.dwg");
}

double Seconds(std::function<void()> const& work) {
  auto const start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The cache is a local, so its making, filling and end all fall inside the caller's timing. One
// held across calls would leave later calls only the walk to do.
std::size_t Nested(KrApDocument& document) {
  exkr_service::AutoEnableRequestCache const cache(document);
  return Request::KorvanNestedChildren(document).size();
}

void BM_NestedChildrenGrowth(benchmark::State& state) {
  KrApDocument& small = Project(KorvBench::Smaller());
  KrApDocument& large = Project(KorvBench::Larger());
  double smallTime = 0;
  double largeTime = 0;
  std::size_t smallCount = 0;
  std::size_t largeCount = 0;
  for (auto _ : state) {
    krDocManagerPtr()->setCurDocument(&small);
    smallTime += Seconds([&] { smallCount = Nested(small); });
    krDocManagerPtr()->setCurDocument(&large);
    largeTime += Seconds([&] { largeCount = Nested(large); });
  }
  // Only the means need the iteration count; growth divides two sums over the same iterations.
  // Sums of 0.09 s and 0.9 s over three iterations give 30 ms, 300 ms and 10. The counter names
  // keep the full run's sizes in a quick run too.
  state.counters["ms_1000"] = 1000 * smallTime / static_cast<double>(state.iterations());
  state.counters["ms_10000"] = 1000 * largeTime / static_cast<double>(state.iterations());
  state.counters["growth"] = largeTime / smallTime;
  state.counters["records_1000"] = static_cast<double>(smallCount);
  state.counters["records_10000"] = static_cast<double>(largeCount);
  KorvBench::Record({"nested-children-growth", "nested children of the host drawing, the graph built each time",
                     "the same at a tenth of the drawings",
                     KorvBench::Growth(KorvBench::Smaller(), KorvBench::Larger(), "drawings"), largeTime / smallTime,
                     "x", 11});
}
BENCHMARK(BM_NestedChildrenGrowth)->Unit(benchmark::kMillisecond)->Iterations(3);

// The walk as first written: every record's children computed again each
// time the record is reached, along every route.
std::vector<FileData> AllRoutes(KrApDocument const& document) {
  KrDbDatabase const& database = *document.database();
  std::vector<FileData> results;
  // A std::function rather than auto, because the lambda calls itself through the variable. It
  // remembers no visited record, so on a lattice of depth 12 it follows all 4,096 routes, and it
  // ends only where records have no children: the references must hold no cycle.
  std::function<void(std::vector<FileData>)> walk = [&](std::vector<FileData> level) {
    for (FileData& record : level) {
      results.push_back(record);
      walk(Request::KorvanChildren(record, database));
    }
  };
  walk(Request::KorvanChildren(database));
  auto identifier = [](FileData const& r) {
    return Attachment::FileIdentifier(r.KrdbObjectId(), r.GetFileDataInfo().fileType);
  };
  // The sort has to come first, since unique drops only equal neighbours and a drawing's copies
  // lie scattered in route order.
  if (results.size() > 1) {
    // Every id here is non-null, where the identifiers' order is sound.
    std::sort(results.begin(), results.end(), [&](FileData const& a, FileData const& b) { return identifier(a) < identifier(b); });
    results.erase(std::unique(results.begin(), results.end(),
                              [&](FileData const& a, FileData const& b) { return identifier(a) == identifier(b); }),
                  results.end());
  }
  // Comes after the duplicates are dropped, so it is given each drawing once and not once per
  // route.
  Request::FilenameAndType(document, results);
  return results;
}

void BM_AllRoutesAgainstOurs(benchmark::State& state) {
  int const levels = static_cast<int>(state.range(0));
  KrApDocument& lattice = Lattice(levels);
  exkr_service::AutoEnableRequestCache const cache(lattice);  // the graph is built once for both
  // Untimed, its result dropped: it gets the graph into the cache before the clocks start.
  // Otherwise ours, which is timed first, would pay for the build and the other walk would not.
  Request::KorvanNestedChildren(lattice);
  double ours = 0;
  double allRoutes = 0;
  std::size_t oursCount = 0;
  std::size_t theirsCount = 0;
  for (auto _ : state) {
    ours += Seconds([&] { oursCount = Request::KorvanNestedChildren(lattice).size(); });
    allRoutes += Seconds([&] { theirsCount = AllRoutes(lattice).size(); });
  }
  // Compares the counts of records, not the records themselves. On a mismatch the run is reported
  // as failed and the ratio is not recorded, since the two walks did different work.
  if (oursCount != theirsCount) state.SkipWithError("the walks disagree");
  state.counters["ms_ours"] = 1000 * ours / static_cast<double>(state.iterations());
  state.counters["ms_all_routes"] = 1000 * allRoutes / static_cast<double>(state.iterations());
  state.counters["ratio"] = allRoutes / ours;
  if (oursCount == theirsCount) {
    KorvBench::Record({"all-routes-to-ours-" + std::to_string(levels), "nested children by a walk of every route",
                       "nested children by ours (each drawing expanded once)",
                       "lattice of depth " + std::to_string(levels) + " (2^" + std::to_string(levels) + " routes)",
                       allRoutes / ours});
  }
}
BENCHMARK(BM_AllRoutesAgainstOurs)
    ->Arg(KorvBench::Size(12, 8))
    ->Arg(KorvBench::Size(16, 10))
    ->Arg(KorvBench::Size(20, 12))->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocalStatusAgainstRead(benchmark::State& state) {
  int const kFiles = KorvBench::Size(1000, 50);
  constexpr std::size_t kSize = 1 << 20;
  // Static, so the library is loaded once and stays loaded for the later iterations and runs.
  // RTLD_NOW resolves its symbols here, so an unresolvable one also gives null, and the benchmark
  // is skipped before it writes a file.
  static void* const library = dlopen(KORV_REPOSITORY_CLIENT, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    state.SkipWithError("the repository client library is not built");
    return;
  }
  KrApDocument& document = Project(KorvBench::Smaller());
  std::filesystem::path const folder = Folder("files");
  Folders().folders.push_back(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> natives;
  std::vector<FileData> named;
  std::string content(kSize, '\0');
  for (int i = 0; i < kFiles; ++i) {
    // Changes the first byte of each of the file's 256 pages, so neighbouring files differ: page 0
    // starts with 0 in file 0 and with 1 in file 1. The cast keeps the low eight bits, so the
    // values repeat after 256 files.
    for (std::size_t at = 0; at < kSize; at += 4096) content[at] = static_cast<char>(i + at / 4096);
    natives.push_back((folder / ("f" + std::to_string(i) + ".bin")).string());
    std::ofstream(natives.back(), std::ios::binary) << content;
    named.emplace_back(Util::AbsoluteFilePath(Host(natives.back())));
  }
  double status = 0;
  double reads = 0;
  std::int64_t checked = 0;
  std::array<char, 1 << 16> buffer;
  for (auto _ : state) {
    reads += Seconds([&] {
      for (std::string const& native : natives) {
        int const fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        // Reads of 64 KiB take 1 MiB in sixteen full steps; one more returns 0 and ends the loop.
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
      }
    });
    // A new copy for each iteration, made outside the timing, because LocalStatus puts its results
    // into the records and named must stay as built.
    std::vector<FileData> records = named;
    status += Seconds([&] { Request::LocalStatus(document, records); });
    checked = std::count_if(records.begin(), records.end(), [](FileData const& r) { return r.LocalCheckSum() != 0; });
  }
  if (checked != kFiles) state.SkipWithError("files without a checksum");
  state.counters["ms_read"] = 1000 * reads / static_cast<double>(state.iterations());
  state.counters["ms_local_status"] = 1000 * status / static_cast<double>(state.iterations());
  state.counters["ratio"] = status / reads;
  if (checked == kFiles) {
    KorvBench::Record({"local-status-to-read", "local status (with checksums) of files of 1 MiB",
                       "reading the same files with read()", KorvBench::Count(kFiles) + " files of 1 MiB",
                       status / reads, "x", 1.2});
  }
}
BENCHMARK(BM_LocalStatusAgainstRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

KORV_BENCHMARK_MAIN()
