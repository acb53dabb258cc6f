#pragma once

// main() of the benchmarks built on Google Benchmark: the library's table,
// then the figures the benchmarks recorded, one result line each
// (bench/bench_result.h); then the run's host session, if a benchmark
// opened one, is ended (and `teardown` run) before main returns, while the
// host library's own statics still stand: a session left to the exit
// handlers closes its documents after some of those are gone, and crashes.

#include <functional>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench/bench_result.h"
#include "host/app/session.h"

namespace KorvBench {

inline std::optional<Korv::App::Session>& RunSessionSlot() {
  static std::optional<Korv::App::Session> session;
  return session;
}

// The host session benchmarks share for the whole run, made on first use.
inline Korv::App::Session& RunSession(Korv::App::SessionSettings settings = {}) {
  std::optional<Korv::App::Session>& session = RunSessionSlot();
  if (!session) session.emplace(std::move(settings));
  return *session;
}

// ->Apply(KorvBench::BothSizes): the benchmark at the two usual sizes.
inline void BothSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(Smaller())->Arg(Larger());
}

inline int RunGoogleBenchmarks(int argc, char** argv, std::function<void()> const& teardown = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRecorded();
  if (teardown) teardown();
  RunSessionSlot().reset();
  return 0;
}

}  // namespace KorvBench

#define KORV_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return KorvBench::RunGoogleBenchmarks(argc, argv); }
