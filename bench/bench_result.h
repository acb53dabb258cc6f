#pragma once

// The benchmarks' figures in one machine-readable form, so that `make bench`
// (scripts/bench) gathers every benchmark's ratios into bench/RESULTS.md
// without reading their tables. Each figure is one line on stdout:
//
//   korv-bench-result {"case":"...","measures":"...","baseline":"...",
//                      "size":"...","value":1.23,"unit":"x","goal":2}
//
// "case" names the figure within its benchmark (stable from run to run);
// "measures" is what was timed, "baseline" what it is compared with in the
// same run, "size" the work; "value" is their ratio ("unit" "x") or another
// figure in the unit given; "goal", when there is one, is the most the
// value may be. A value that is not a number (a time of zero) is null.
//
// KORV_BENCH_QUICK=1 asks every benchmark for small sizes: the run checks
// the programs and the driver, not the figures.
// Header-only, for the benchmarks.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KorvBench {

struct Result {
  Result(std::string name_, std::string measures_, std::string baseline_, std::string size_, double value_,
         std::string unit_ = "x", std::optional<double> goal_ = std::nullopt)
      : name(std::move(name_)),
        measures(std::move(measures_)),
        baseline(std::move(baseline_)),
        size(std::move(size_)),
        value(value_),
        unit(std::move(unit_)),
        goal(goal_) {}

  std::string name;
  std::string measures;
  std::string baseline;
  std::string size;
  double value;
  std::string unit;
  std::optional<double> goal;  // at most
};

inline bool Quick() {
  char const* const quick = std::getenv("KORV_BENCH_QUICK");
  return quick != nullptr && *quick != '\0' && std::string(quick) != "0";
}

// The size of a run: `full` normally, `quick` under KORV_BENCH_QUICK.
inline int Size(int full, int quick) { return Quick() ? quick : full; }

// The two sizes most benchmarks compare, 1,000 and 10,000 (100 and 1,000
// quick).
inline int Smaller() { return Size(1000, 100); }
inline int Larger() { return Size(10000, 1000); }

// "10,000": sizes as the tables write them.
inline std::string Count(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return n < 0 ? "-" + digits : digits;
}

// "1,000 → 10,000 drawings": the sizes a growth compares.
inline std::string Growth(long long from, long long to, std::string const& unit) {
  return Count(from) + " \u2192 " + Count(to) + " " + unit;
}

inline std::string JsonString(std::string const& text) {
  std::string out = "\"";
  for (char const c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

inline void Print(Result const& result) {
  std::string line = "korv-bench-result {\"case\":" + JsonString(result.name) +
                     ",\"measures\":" + JsonString(result.measures) + ",\"baseline\":" + JsonString(result.baseline) +
                     ",\"size\":" + JsonString(result.size) + ",\"value\":" + JsonNumber(result.value) +
                     ",\"unit\":" + JsonString(result.unit);
  if (result.goal) line += ",\"goal\":" + JsonNumber(*result.goal);
  line += "}\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// Figures kept while a benchmark library prints its own table, and printed
// after it (PrintRecorded); a figure recorded again replaces the first.
inline std::vector<Result>& Recorded() {
  static std::vector<Result> results;
  return results;
}

inline void Record(Result result) {
  for (Result& kept : Recorded()) {
    if (kept.name == result.name) {
      kept = std::move(result);
      return;
    }
  }
  Recorded().push_back(std::move(result));
}

inline void PrintRecorded() {
  for (Result const& result : Recorded()) Print(result);
  Recorded().clear();
}

}  // namespace KorvBench
