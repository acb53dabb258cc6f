// The report the Coffra add-in asks for when a project opens: file name and
// type of the drawing, its nested children, their status, local status and
// most recent copy (against a folder that plays the repository), inside one
// AutoEnableRequestCache; on synthetic projects of 1,000 and 10,000
// drawings (100 and 1,000 quick) with shared nesting, two images and a PDF underlay each
// (bench/request_project_generator.h).
//
// The baseline, in the same run, does the least that gives the same
// answers: it reads each reachable drawing file once, parses it with the
// host's JSON library, walks its references once, stats each referenced
// file and checksums each that exists with the same hash as the repository
// client library (XXH3, whole file).
//
// Printed per size: the baseline's time, the report's (the project already
// open), the opening, and the ratios; then the growth from 1,000 to 10,000
// drawings. Goals: the report (opening included) at most 2x the baseline,
// and at most 11x the time for 10x the drawings.
//
//   bin/project_report_bench [repeats]      (Release build)

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/korv/client/folder_repository.h"
#include "bench/bench_result.h"
#include "bench/read_whole.h"
#include "bench/request_project_generator.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/platform/path_mapping.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_nested_children.h"
#include "xrefservice/request/korvan_status.h"
#include "xrefservice/request/local_status.h"
#include "xrefservice/request/most_recent.h"

namespace {

namespace fs = std::filesystem;
using Attachment::FileData;
using Clock = std::chrono::steady_clock;

double Seconds(std::function<void()> const& work) {
  auto const start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using KorvBench::ReadWhole;

// What the baseline found: files reached and checksummed.
struct BareAnswer {
  std::size_t drawings = 0;
  std::size_t files = 0;
  std::size_t checksums = 0;
};

BareAnswer Baseline(fs::path const& host) {
  BareAnswer answer;
  std::unordered_set<std::string> seen{host.string()};
  std::deque<std::string> pending{host.string()};
  std::string text;
  auto file = [&](std::string const& path) {
    ++answer.files;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::string bytes;
    if (ReadWhole(path, bytes)) {
      volatile XXH64_hash_t const hash = XXH3_64bits(bytes.data(), bytes.size());
      static_cast<void>(hash);
      ++answer.checksums;
    }
    return true;
  };
  file(host.string());
  while (!pending.empty()) {
    std::string const drawing = std::move(pending.front());
    pending.pop_front();
    ++answer.drawings;
    if (!ReadWhole(drawing, text)) continue;
    nlohmann::json const document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) continue;
    std::string const folder = fs::path(drawing).parent_path().string();
    for (auto const& block : document.value("blocks", nlohmann::json::array())) {
      auto const xref = block.find("xref");
      if (xref == block.end()) continue;
      std::string const path = folder + "/" + xref->value("path", std::string());
      if (seen.insert(path).second && file(path)) pending.push_back(path);
    }
    for (auto const& dictionary : document.value("namedObjects", nlohmann::json::array())) {
      for (auto const& entry : dictionary.value("entries", nlohmann::json::array())) {
        auto const items = entry.find("items");
        if (items == entry.end() || items->empty()) continue;
        std::string saved = items->front().value("string", std::string());
        std::replace(saved.begin(), saved.end(), '\\', '/');
        std::string const path = folder + "/" + saved;
        if (seen.insert(path).second) file(path);
      }
    }
  }
  return answer;
}

// Time spent in each step of the report, summed over the runs.
struct Steps {
  double children = 0;
  double status = 0;
  double local = 0;
  double mostRecent = 0;
};

// The add-in's report; the number of records it answered.
std::size_t Report(KrApDocument& document, Request::IMostRecent const& repository, Steps& steps) {
  exkr_service::AutoEnableRequestCache const cache(document);
  std::vector<FileData> records;
  steps.children += Seconds([&] {
    FileData self(document.fileName());
    Request::FilenameAndType(document, self);
    records = Request::KorvanNestedChildren(document);
    records.insert(records.begin(), self);
  });
  steps.status += Seconds([&] { Request::KorvanStatus(document, records, 0); });
  steps.local += Seconds([&] { Request::LocalStatus(document, records); });
  steps.mostRecent += Seconds([&] { Request::MostRecent(&repository, document, records, true); });
  return records.size();
}

struct Figures {
  double baseline = 0;
  double report = 0;
  double open = 0;
  std::size_t records = 0;
  BareAnswer bare;
  Steps steps;
};

Figures Measure(int drawings, int repeats, int underlays) {
  fs::path const folder =
      fs::temp_directory_path() / ("korv-report-bench-" + std::to_string(::getpid()) + "-" + std::to_string(drawings) + "-" +
                                   std::to_string(underlays));
  Korv::Bench::RequestProjectShape shape;
  shape.drawings = drawings;
  shape.underlays = underlays;
  Korv::Bench::WriteRequestProject(folder, shape);
  // The images and sheets exist, small; a tenth of the drawings are also
  // in the repository folder.
  fs::create_directories(folder / "images");
  fs::create_directories(folder / "sheets");
  fs::create_directories(folder / "repo");
  for (int k = 0; k < drawings; ++k) {
    std::string const stem = "d" + std::to_string(k);
    for (int i = 0; i < shape.images; ++i) std::ofstream(folder / "images" / (stem + "-" + std::to_string(i) + ".png")) << stem;
    for (int i = 0; i < shape.underlays; ++i) std::ofstream(folder / "sheets" / (stem + "-" + std::to_string(i) + ".pdf")) << stem;
    if (k % 10 == 0) fs::copy_file(folder / (stem + ".dwg"), folder / "repo" / (stem + ".dwg"));
  }
  Korv::Repository::FolderRepository const repository(folder / "repo", folder);
  std::wstring const host = Korv::Platform::ToHostPath((folder / "d0.dwg").string()).value();

  Figures figures;
  for (int r = 0; r < repeats; ++r) {
    figures.baseline += Seconds([&] { figures.bare = Baseline(folder / "d0.dwg"); });
    KrApDocument* document = nullptr;
    figures.open += Seconds([&] { krDocManagerPtr()->openDocument(host.c_str(), document); });
    if (document == nullptr) {
      std::fprintf(stderr, "%s: cannot be opened\n", (folder / "d0.dwg").c_str());
      std::exit(1);
    }
    figures.report += Seconds([&] { figures.records = Report(*document, repository, figures.steps); });
    krDocManagerPtr()->closeDocument(document);
  }
  figures.baseline /= repeats;
  figures.report /= repeats;
  figures.open /= repeats;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  int const repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (dlopen(KORV_REPOSITORY_CLIENT, RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "%s: cannot be loaded\n", KORV_REPOSITORY_CLIENT);
    return 1;
  }
  Korv::App::Session session;
  int const smaller = KorvBench::Smaller();
  int const larger = KorvBench::Larger();
  Figures const small = Measure(smaller, repeats, 1);
  Figures const large = Measure(larger, repeats, 1);
  // The same without PDF underlays, whose files the host reads when a
  // request first asks about them.
  Figures const smallNoPdf = Measure(smaller, repeats, 0);
  Figures const largeNoPdf = Measure(larger, repeats, 0);
  std::string const smallName = std::to_string(smaller);
  std::string const largeName = std::to_string(larger);
  for (auto const& [name, f] : {std::pair{smallName, small}, std::pair{largeName, large},
                                std::pair{smallName + ", no PDF,", smallNoPdf},
                                std::pair{largeName + ", no PDF,", largeNoPdf}}) {
    std::printf(
        "%6s drawings: %zu records (baseline: %zu drawings, %zu files, %zu checksums)\n"
        "        baseline %.1f ms, open %.1f ms, report %.1f ms; report/baseline %.2f, (open+report)/baseline %.2f\n",
        name.c_str(), f.records, f.bare.drawings, f.bare.files, f.bare.checksums, 1000 * f.baseline, 1000 * f.open,
        1000 * f.report, f.report / f.baseline, (f.open + f.report) / f.baseline);
    double const runs = repeats;
    std::printf("        of the report: children %.1f ms, status %.1f ms, local status %.1f ms, most recent %.1f ms\n",
                1000 * f.steps.children / runs, 1000 * f.steps.status / runs, 1000 * f.steps.local / runs,
                1000 * f.steps.mostRecent / runs);
  }
  for (auto const& [name, a, b] : {std::tuple{"", small, large}, std::tuple{" (no PDF)", smallNoPdf, largeNoPdf}}) {
    std::printf("growth for 10x the drawings%s: report %.2f, open+report %.2f, baseline %.2f\n", name,
                b.report / a.report, (b.open + b.report) / (a.open + a.report), b.baseline / a.baseline);
  }

  char const* const baseline = "reading each drawing once, walking its references, stat and checksum of each file";
  char const* const withOpen = "the add-in's report on opening, the project's opening included";
  for (auto const& [size, f] : {std::pair{smaller, small}, std::pair{larger, large}}) {
    std::string const project = KorvBench::Count(size) + " drawings, a PDF underlay in each";
    KorvBench::Print({"open-and-report-" + std::to_string(size), withOpen, baseline, project,
                      (f.open + f.report) / f.baseline, "x", 2});
    KorvBench::Print({"report-" + std::to_string(size), "the add-in's report on opening, the project already open",
                      baseline, project, f.report / f.baseline});
  }
  KorvBench::Print({"open-and-report-no-pdf-" + largeName, withOpen, baseline,
                    KorvBench::Count(larger) + " drawings, no PDF underlays",
                    (largeNoPdf.open + largeNoPdf.report) / largeNoPdf.baseline});
  KorvBench::Print({"open-and-report-growth", withOpen, "the same at a tenth of the drawings",
                    KorvBench::Growth(smaller, larger, "drawings"),
                    (large.open + large.report) / (small.open + small.report), "x", 11});
  return 0;
}
