// `korv tree` against the bare program (bench/bare_project_reader.cpp), side
// by side in one run, on generated projects:
//   - projects of attached drawings (bench/xref_project_generator.h; fan-out
//     3, a fifth of the drawings shared, a twentieth attaching a missing
//     file) of each size asked for;
//   - one drawing with many references of its own (--wide);
//   - one large drawing of many entities (--large).
// Each round runs every case once with korv and once with the bare program,
// interleaved, so that a busy machine slows both alike. It prints the median
// wall time of each, the ratio korv / bare, how the time grows from one size
// to the next, and the peak resident memory of each process (korv's per
// drawing above the bare program's).
//
//   open_project_bench [--sizes 1000,10000,100000] [--wide 4000,10000,20000]
//                      [--large 6500000] [--rounds 3] [--folder /tmp] [--keep]
//
// The projects are written under --folder and removed at the end; --keep
// leaves them there (for a profiler) and says where they are.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_result.h"
#include "bench/child_peak.h"
#include "bench/xref_project_generator.h"

#ifndef KORV_PROGRAM
#error "KORV_PROGRAM must name the korv executable"
#endif
#ifndef BARE_PROGRAM
#error "BARE_PROGRAM must name the bare program"
#endif

namespace {

struct Run {
  double seconds = 0;
  double peakMiB = 0;
  int status = 0;
};

// Runs the program on the drawing with its output thrown away.
Run RunOnce(std::vector<std::string> const& command) {
  Korv::Bench::ChildRun const child = Korv::Bench::RunChild(command);
  return {child.seconds, child.peakMiB, child.status};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<long long> Sizes(std::string const& list) {
  std::vector<long long> sizes;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) sizes.push_back(std::stoll(part));
  }
  return sizes;
}

struct Case {
  std::string label;
  long long size = 0;        // drawings, references or entities
  std::string drawing;       // the file both programs open
  std::filesystem::path folder;
  std::vector<double> korv, bare, korvMiB, bareMiB;
  bool failed = false;
};

// The case's figures, as result lines after the table: korv / bare, the growth from the
// previous size, memory above bare per unit, and for one large drawing its
// peak memory against the file's size. A case with a failed run gives no
// numbers.
void PrintResults(Case const& c, Case const* previous) {
  bool const project = c.label == "project";
  bool const large = c.label == "entities of one drawing";
  std::string const key = (project ? "tree-" : large ? "large-" : "wide-") + std::to_string(c.size);
  std::string const size = KorvBench::Count(c.size) + (project ? " drawings" : " " + c.label);
  double const failed = c.failed ? std::nan("") : 1;
  double const korv = Median(c.korv);
  std::optional<double> const atScale = project && c.size >= 10000 ? std::optional<double>(2) : std::nullopt;
  KorvBench::Record({key, "korv tree, wall time", "the bare program: read, walk, stat", size,
                    failed * korv / Median(c.bare), "x", atScale});
  if (previous != nullptr && previous->label == c.label) {
    bool const tenfold = c.size == 10 * previous->size;
    KorvBench::Record({key + "-growth", "korv tree, wall time", "the same at the previous size",
                      KorvBench::Growth(previous->size, c.size, project ? "drawings" : c.label),
                      failed * korv / Median(previous->korv), "x",
                      project && tenfold ? std::optional<double>(11) : std::nullopt});
  }
  if (project) {
    KorvBench::Record({key + "-memory", "korv tree, peak memory above the bare program's, per drawing",
                      "the bare program: read, walk, stat", size,
                      failed * (Median(c.korvMiB) - Median(c.bareMiB)) * 1024.0 / static_cast<double>(c.size),
                      "KiB", atScale ? std::optional<double>(2) : std::nullopt});
  }
  if (large) {
    std::error_code ignored;
    double const fileMiB = static_cast<double>(std::filesystem::file_size(c.drawing, ignored)) / (1024.0 * 1024.0);
    KorvBench::Record({key + "-memory", "korv tree, peak memory", "the drawing file's size", size,
                      failed * Median(c.korvMiB) / fileMiB, "x",
                      c.size >= 1000000 ? std::optional<double>(3) : std::nullopt});
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string sizes = "1000,10000,100000";
  std::string wide;
  std::string large;
  int rounds = 3;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  bool keep = false;
  for (int i = 1; i < argc; i += 2) {
    std::string const option = argv[i];
    if (option == "--keep") {
      keep = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "option %s needs a value\n", option.c_str());
      return 2;
    }
    if (option == "--sizes") sizes = argv[i + 1];
    else if (option == "--wide") wide = argv[i + 1];
    else if (option == "--large") large = argv[i + 1];
    else if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--folder") base = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  std::filesystem::path const root = base / ("korv-open-bench-" + std::to_string(::getpid()));
  std::vector<Case> cases;
  for (long long size : Sizes(sizes)) {
    Case c;
    c.label = "project";
    c.size = size;
    c.folder = root / ("project-" + std::to_string(size));
    Korv::Bench::ProjectShape shape;
    shape.drawings = static_cast<int>(size);
    shape.fanOut = 3;
    Korv::Bench::WriteProject(c.folder, shape);
    c.drawing = (c.folder / "d0.dwg").string();
    cases.push_back(std::move(c));
  }
  for (long long size : Sizes(wide)) {
    Case c;
    c.label = "references of one drawing";
    c.size = size;
    c.folder = root / ("wide-" + std::to_string(size));
    Korv::Bench::WriteWideProject(c.folder, static_cast<int>(size));
    c.drawing = (c.folder / "host.dwg").string();
    cases.push_back(std::move(c));
  }
  for (long long size : Sizes(large)) {
    Case c;
    c.label = "entities of one drawing";
    c.size = size;
    c.folder = root / ("large-" + std::to_string(size));
    Korv::Bench::WriteLargeDrawing(c.folder, size);
    c.drawing = (c.folder / "large.dwg").string();
    cases.push_back(std::move(c));
  }

  for (int round = 0; round < rounds; ++round) {
    for (Case& c : cases) {
      Run const k = RunOnce({KORV_PROGRAM, "tree", c.drawing});
      Run const b = RunOnce({BARE_PROGRAM, c.drawing});
      c.failed = c.failed || k.status != 0 || b.status != 0;
      c.korv.push_back(k.seconds);
      c.bare.push_back(b.seconds);
      c.korvMiB.push_back(k.peakMiB);
      c.bareMiB.push_back(b.peakMiB);
    }
  }

  std::printf("%-27s %10s %10s %10s %8s %8s %10s %10s %12s\n", "case", "size", "korv s", "bare s", "ratio",
              "growth", "korv MiB", "bare MiB", "KiB/unit+");
  Case const* previous = nullptr;
  for (Case const& c : cases) {
    double const k = Median(c.korv);
    double const b = Median(c.bare);
    double const km = Median(c.korvMiB);
    double const bm = Median(c.bareMiB);
    std::string growth = "-";
    if (previous != nullptr && previous->label == c.label) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1fx", k / Median(previous->korv));
      growth = text;
    }
    std::printf("%-27s %10lld %10.3f %10.3f %7.2fx %8s %10.1f %10.1f %12.2f%s\n", c.label.c_str(), c.size, k, b, k / b,
                growth.c_str(), km, bm, (km - bm) * 1024.0 / static_cast<double>(c.size),
                c.failed ? "  (a run failed)" : "");
    PrintResults(c, previous);
    previous = &c;
  }
  KorvBench::PrintRecorded();
  if (keep) {
    std::printf("projects kept in %s\n", root.c_str());
    return 0;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
