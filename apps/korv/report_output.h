#pragma once

// How `korv deps` shows its reports (apps/korv/dependency_report.h).
//
// Text, for people: the drawing's path, then one line per file with tree
// lines (the same look as `korv tree`), name, kind, path and state in
// aligned columns; a summary line ends each drawing. Flat: one line per file
// listed in full, no tree lines. CSV: one row per listed entry, with a
// header. JSON: the schema in docs/korv-deps-schema.md; a change that is not
// an addition raises kReportJsonVersion.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "apps/korv/dependency_report.h"
#include "apps/korv/path_display.h"
#include "apps/korv/terminal.h"

namespace Korv::Cli {

inline constexpr char kReportJsonSchema[] = "korv-deps";
inline constexpr int kReportJsonVersion = 1;

// A drawing's report with the path it was asked for.
struct DrawingReport {
  std::wstring path;
  DependencyReport report;
};

void WriteReportText(std::ostream& out, DependencyReport const& report, PathDisplay const& paths,
                     Painter const& paint, bool flat);
void WriteReportsJson(std::ostream& out, std::vector<DependencyReport> const& reports, PathDisplay const& paths);
void WriteReportsCsv(std::ostream& out, std::vector<DependencyReport> const& reports, PathDisplay const& paths);

// The summary line: "n files: k missing, m stale, u unresolved; 3 attached
// drawings, 2 images" (files listed in full, the drawing itself not counted).
std::string SummaryLine(DependencyReport const& report);

// A checksum as korv shows it: 8 hexadecimal digits.
std::string ChecksumText(std::int64_t checksum);

// The state word of a file ("loaded", "not found", "found").
std::string StateWord(ReportEntry const& entry);

}  // namespace Korv::Cli
