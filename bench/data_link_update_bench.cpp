// A data link's update (source to data) of 1,000 and 10,000 cells, from a
// .csv file and from a .xlsx workbook (100 columns; 10 and 100 rows, or 1
// and 10 quick), into a table linked whole. BM_UpdateScaling runs both sizes in one run and
// reports how much longer the larger takes (10 means linear), and how the
// update compares with reading the same sheet alone (the readers' share).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/benchmark_main.h"
#include "host/datalinks/spreadsheet.h"
#include "host/datalinks/testing/data_link_fixture.h"
#include "host/datalinks/testing/workbook_builder.h"
#include "host/db/database.h"
#include "host/platform/path_mapping.h"

namespace {

using Korv::DataLinks::Testing::AddTable;
using Korv::DataLinks::Testing::LinkTarget;
using Korv::DataLinks::Testing::Update;

constexpr int kColumns = 100;
int const kSmallRows = KorvBench::Size(10, 1);
int const kLargeRows = KorvBench::Size(100, 10);

std::filesystem::path Folder() {
  return std::filesystem::temp_directory_path() / ("korv-datalink-bench-" + std::to_string(::getpid()));
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
} const cleanup;

// A drawing with a link to a sheet of `rows` x 100 cells in the given kind
// of file, and a table linked to all of it.
struct Setup {
  KrDbDatabase drawing;
  KrDbObjectId link;
  std::wstring source;
};

// The setups live to the end of the process: a drawing destroyed among the
// host's own statics at exit would outlive what it needs.
Setup& Prepared(int rows, bool xlsx) {
  static auto* const made = new std::map<std::pair<int, bool>, Setup*>;
  Setup*& slot = (*made)[{rows, xlsx}];
  if (slot != nullptr) return *slot;
  slot = new Setup;
  std::filesystem::create_directories(Folder());
  std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kColumns; ++c) cells[r].push_back(c % 2 == 0 ? "T" + std::to_string(r * kColumns + c) : std::to_string(r * c));
  }
  std::string const name = std::to_string(rows) + (xlsx ? ".xlsx" : ".csv");
  std::ofstream out(Folder() / name, std::ios::binary);
  if (xlsx) {
    out << Korv::DataLinks::Testing::Workbook({{"Data", cells}});
  } else {
    for (auto const& row : cells) {
      for (int c = 0; c < kColumns; ++c) out << (c > 0 ? "," : "") << row[c];
      out << "\r\n";
    }
  }
  out.close();
  slot->source = Korv::Platform::ToHostPath((Folder() / name).string()).value();
  slot->drawing.saveAs(Korv::Platform::ToHostPath((Folder() / (name + ".dwg")).string()).value().c_str());
  slot->drawing.getDataLinkManager()->createDataLink(nullptr, L"Data", L"", slot->source.c_str(), L"", L"", slot->link);
  LinkTarget(AddTable(slot->drawing, rows, kColumns), KrCellRange{0, 0, rows - 1, kColumns - 1}, slot->link);
  return *slot;
}

template <typename Work>
double Seconds(Work&& work) {
  auto const start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Update(benchmark::State& state) {
  Setup& setup = Prepared(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    if (Update(setup.link) != Korv::eOk) state.SkipWithError("the update failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
}
BENCHMARK(BM_Update)->ArgsProduct({{kSmallRows, kLargeRows}, {0, 1}})->ArgNames({"rows", "xlsx"})->Unit(benchmark::kMillisecond);

// Both sizes in one run: the best of five of each, so that a busy machine
// does not decide the ratio.
void BM_UpdateScaling(benchmark::State& state) {
  bool const xlsx = state.range(0) != 0;
  Setup& small = Prepared(kSmallRows, xlsx);
  Setup& large = Prepared(kLargeRows, xlsx);
  double sizeRatio = 0;
  double readShare = 0;
  for (auto _ : state) {
    double update[2] = {1e9, 1e9};
    double read[2] = {1e9, 1e9};
    for (int i = 0; i < 5; ++i) {
      update[0] = std::min(update[0], Seconds([&] { Update(small.link); }));
      update[1] = std::min(update[1], Seconds([&] { Update(large.link); }));
      read[1] = std::min(read[1], Seconds([&] { Korv::DataLinks::ReadSpreadsheet(large.source, L"", L""); }));
    }
    sizeRatio = update[1] / update[0];
    readShare = read[1] / update[1];
  }
  state.counters["10k_over_1k"] = sizeRatio;
  state.counters["read_share_10k"] = readShare;
  std::string const kind = xlsx ? "xlsx" : "csv";
  KorvBench::Record({kind + "-update-growth", "a data link's update from ." + kind + " into a table linked whole",
                     "the same at a tenth of the cells",
                     KorvBench::Growth(kSmallRows * kColumns, kLargeRows * kColumns, "cells"), sizeRatio});
  KorvBench::Record({kind + "-update-to-read", "a data link's update from ." + kind + " into a table linked whole",
                     "reading the same sheet alone", KorvBench::Count(kLargeRows * kColumns) + " cells",
                     1 / readShare});
}
BENCHMARK(BM_UpdateScaling)->Arg(0)->Arg(1)->ArgName("xlsx")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

KORV_BENCHMARK_MAIN()
