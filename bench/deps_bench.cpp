// korv deps on synthetic projects of 1,000 and 10,000 drawings (each with
// two images and a PDF underlay of its own, a fifth of the drawings shared
// by a second parent), against the least that gives the same answers: read
// each reachable drawing once, walk its references once, stat and checksum
// each file. Both run as child processes of this one, one after the other
// on the same files, so wall time and peak memory (the child's maximum
// resident set) compare like with like.
//
//   deps_bench [DRAWINGS...]     (default: 1000 10000; 100 1000 quick)
//
// Prints, per size, both wall times and peak memories with their ratios,
// korv's own split (host opening / module requests / output, from
// --timings), and the growth from the smallest size to the largest.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "bench/bench_result.h"
#include "bench/read_whole.h"
#include "bench/request_project_generator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long peakKb = 0;
  std::string errors;
};

// Runs `body` in a child process, its stderr to `errors`; waits for it.
template <typename Body>
Run InChild(Body body) {
  char errorsName[] = "/tmp/deps_bench_stderr.XXXXXX";
  int const errorsFd = mkstemp(errorsName);
  Clock::time_point const start = Clock::now();
  pid_t const child = fork();
  if (child == 0) {
    dup2(errorsFd, STDERR_FILENO);
    _exit(body());
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  std::ifstream in(errorsName);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  close(errorsFd);
  unlink(errorsName);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "deps_bench: a run failed: %s\n", run.errors.c_str());
    std::exit(1);
  }
  return run;
}

using KorvBench::ReadWhole;

std::string Native(fs::path const& folder, std::string saved) {
  for (char& c : saved) {
    if (c == '\\') c = '/';
  }
  return (folder / saved).lexically_normal().string();
}

// The floor: each drawing read and parsed once, every file it names stated
// and checksummed once.
int Baseline(std::string const& top) {
  std::unordered_set<std::string> seen{top};
  std::deque<std::string> queue{top};
  std::size_t files = 0, missing = 0;
  std::uint64_t sum = 0;
  std::string text;
  auto visit = [&](std::string const& path) {
    ++files;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      ++missing;
      return false;
    }
    std::string bytes;
    if (ReadWhole(path, bytes)) sum += XXH3_64bits(bytes.data(), bytes.size());
    return true;
  };
  while (!queue.empty()) {
    std::string const drawing = queue.front();
    queue.pop_front();
    if (!ReadWhole(drawing, text)) continue;
    nlohmann::json const document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) continue;
    fs::path const folder = fs::path(drawing).parent_path();
    for (auto const& block : document.value("blocks", nlohmann::json::array())) {
      if (!block.contains("xref")) continue;
      std::string const path = Native(folder, block["xref"].value("path", ""));
      if (visit(path) && seen.insert(path).second) queue.push_back(path);
    }
    for (auto const& dictionary : document.value("namedObjects", nlohmann::json::array())) {
      for (auto const& entry : dictionary.value("entries", nlohmann::json::array())) {
        auto const& items = entry.value("items", nlohmann::json::array());
        if (!items.empty() && items[0].contains("string")) visit(Native(folder, items[0]["string"]));
      }
    }
  }
  std::printf("%zu files, %zu missing, %llx\n", files, missing, static_cast<unsigned long long>(sum));
  return 0;
}

// Image and underlay files, so that stating and checksumming them is work.
void WriteReferencedFiles(fs::path const& folder, int drawings) {
  fs::create_directories(folder / "images");
  fs::create_directories(folder / "sheets");
  std::string const bytes(4096, 'x');
  for (int k = 0; k < drawings; ++k) {
    std::string const stem = "d" + std::to_string(k);
    for (std::string const& name : {"images/" + stem + "-0.png", "images/" + stem + "-1.png", "sheets/" + stem + "-0.pdf"}) {
      std::ofstream(folder / name) << stem << bytes;
    }
  }
}

char const* const kBaseline = "reading each drawing once, walking its references, stat and checksum of each file";

double Field(std::string const& text, std::string const& label) {
  std::size_t const at = text.find(label);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + label.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {KorvBench::Smaller(), KorvBench::Larger()};
  fs::path const root = fs::temp_directory_path() / ("deps_bench." + std::to_string(getpid()));
  std::vector<Run> korvRuns, baseRuns;
  for (int const drawings : sizes) {
    fs::path const folder = root / std::to_string(drawings);
    Korv::Bench::RequestProjectShape shape;
    shape.drawings = drawings;
    Korv::Bench::WriteRequestProject(folder, shape);
    WriteReferencedFiles(folder, drawings);
    std::string const top = (folder / "d0.dwg").string();
    // Once each beforehand, so that both find the files in the page cache.
    for (int warm = 0; warm < 2; ++warm) {
      Run const korv = InChild([&] {
        int const null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(KORV_PROGRAM, KORV_PROGRAM, "deps", "--json", "--timings", "--checksum-lib", KORV_REPOSITORY_CLIENT,
              top.c_str(), static_cast<char*>(nullptr));
        return 127;
      });
      Run const base = InChild([&] {
        int const null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        return Baseline(top);
      });
      if (warm == 0) continue;
      korvRuns.push_back(korv);
      baseRuns.push_back(base);
      std::printf("%6d drawings: korv deps %.2f s, %ld MB; baseline %.2f s, %ld MB; ratio time %.2fx, memory %.2fx\n",
                  drawings, korv.seconds, korv.peakKb / 1024, base.seconds, base.peakKb / 1024,
                  korv.seconds / base.seconds, static_cast<double>(korv.peakKb) / static_cast<double>(base.peakKb));
      std::printf("                korv's split: start-up %.0f ms, host opening %.0f ms, module requests %.0f ms, "
                  "output %.0f ms\n",
                  Field(korv.errors, "module load "), Field(korv.errors, "host opening "),
                  Field(korv.errors, "module requests "), Field(korv.errors, "output "));
      std::string const project = KorvBench::Count(drawings) + " drawings";
      std::optional<double> const goal = drawings == 10000 ? std::optional<double>(2) : std::nullopt;
      KorvBench::Print({"time-" + std::to_string(drawings), "korv deps --json --checksum-lib, wall time", kBaseline,
                        project, korv.seconds / base.seconds, "x", goal});
      KorvBench::Print({"memory-" + std::to_string(drawings), "korv deps --json --checksum-lib, peak memory",
                        kBaseline, project,
                        static_cast<double>(korv.peakKb) / static_cast<double>(base.peakKb)});
    }
  }
  if (korvRuns.size() >= 2) {
    std::printf("growth %dx the drawings: korv deps %.2fx the time, baseline %.2fx\n", sizes.back() / sizes.front(),
                korvRuns.back().seconds / korvRuns.front().seconds, baseRuns.back().seconds / baseRuns.front().seconds);
    std::optional<double> const goal = sizes.back() == 10 * sizes.front() ? std::optional<double>(11) : std::nullopt;
    KorvBench::Print({"growth", "korv deps --json --checksum-lib, wall time", "the same on the smaller project",
                      KorvBench::Growth(sizes.front(), sizes.back(), "drawings"),
                      korvRuns.back().seconds / korvRuns.front().seconds, "x", goal});
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
