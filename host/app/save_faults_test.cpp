// Every writer of the host, with each of its file calls failing in turn: the
// sample project's files stay byte for byte as they were, no temporary file
// stays behind, and the error names the file and the system's cause.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/app/test_support.h"
#include "host/datalinks/spreadsheet.h"
#include "host/platform/file_writes.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/util/exceptions.h"
#include "host/util/file.h"
#include "host/util/strings.h"

namespace {

namespace fs = std::filesystem;
using Korv::App::CommandProcessor;
using Korv::Platform::FileWrites::Call;
using Korv::Platform::FileWrites::FileWriteFaults;
using Korv::Platform::Testing::ScratchFolder;

// Every file under a folder, by relative path, with its bytes.
using Snapshot = std::map<std::string, std::string>;

// The names of the files that two snapshots disagree on, for a failure's
// message (the contents would bury it).
std::string DifferingFiles(Snapshot const& left, Snapshot const& right) {
  std::string names;
  for (auto const& [name, bytes] : left) {
    auto const other = right.find(name);
    if (other == right.end() || other->second != bytes) names += name + " ";
  }
  for (auto const& [name, bytes] : right) {
    if (!left.count(name)) names += name + " ";
  }
  return names;
}

Snapshot Take(std::string const& root) {
  Snapshot files;
  for (auto const& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] = Korv::Platform::Testing::ReadFileBytes(entry.path().string());
  }
  return files;
}

void Restore(std::string const& root, Snapshot const& files) {
  for (auto const& [name, bytes] : Take(root)) {
    if (files.count(name) == 0) fs::remove(fs::path(root) / name);
  }
  for (auto const& [name, bytes] : files) std::ofstream(fs::path(root) / name, std::ios::binary) << bytes;
}

// What one write did: failed or not, and the message it gave.
struct Outcome {
  bool failed = false;
  std::string message;
};

struct Writer {
  const char* what;
  // The file it writes, relative to the project's folder.
  const char* target;
  std::function<Outcome()> write;
};

class SaveFaults : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    fs::copy(KORV_EXAMPLES_DIR "/office", project_.Native(), fs::copy_options::recursive);
    ASSERT_EQ(Run(L"OPEN " + Host("master.dwg")), kEdNormal) << LastLine();
    // A change, so that what a save writes differs from what is there.
    Korv::App::Testing::AddEntity(*krDocManagerPtr()->curDocument()->database());
  }

  std::wstring Host(std::string const& relative) const { return project_.Host(Util::MakeWideString(relative)); }
  static int Run(std::wstring const& line) { return CommandProcessor::RunLine(line); }
  static std::string LastLine() {
    std::wstring text = Korv::App::CommandLine::Text();
    if (!text.empty()) text.pop_back();
    return Util::MakeNarrowString(text.substr(text.rfind(L'\n') + 1));
  }
  Outcome Command(std::wstring const& line) {
    bool const failed = Run(line) != kEdNormal;
    return {failed, LastLine()};
  }

  // Runs the writer once to count its calls, then once for each of them
  // failing, and checks what each failure leaves.
  void CheckEveryFault(Writer const& writer) {
    SCOPED_TRACE(writer.what);
    Snapshot const before = Take(project_.Native());
    std::vector<Call> calls;
    {
      FileWriteFaults const counting;
      Outcome const outcome = writer.write();
      ASSERT_FALSE(outcome.failed) << outcome.message;
      calls = counting.Calls();
    }
    Snapshot const after = Take(project_.Native());
    ASSERT_NE(after.at(writer.target), before.count(writer.target) ? before.at(writer.target) : std::string());
    ASSERT_GE(calls.size(), 4u);
    // Every file is synced before it takes its name, and its folder after,
    // so that what a save reports done survives a power cut.
    bool synced = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] == Call::kOpen) synced = false;
      if (calls[i] == Call::kSync) synced = true;
      if (calls[i] != Call::kRename) continue;
      EXPECT_TRUE(synced) << "call " << i + 1 << " renames a file not synced";
      EXPECT_TRUE(i + 1 < calls.size() && calls[i + 1] == Call::kSyncFolder) << "call " << i + 1;
    }
    Restore(project_.Native(), before);

    static constexpr int kErrors[] = {EIO, ENOSPC, EDQUOT, EROFS};
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      int const error = kErrors[n % std::size(kErrors)];
      SCOPED_TRACE("call " + std::to_string(n) + " (" + NameOf(calls[n - 1]) + ") fails with " +
                   std::strerror(error));
      Outcome outcome;
      {
        FileWriteFaults const faults(n, error);
        outcome = writer.write();
      }
      EXPECT_TRUE(outcome.failed);
      EXPECT_NE(outcome.message.find(fs::path(writer.target).filename().string()), std::string::npos)
          << outcome.message;
      EXPECT_NE(outcome.message.find(std::strerror(error)), std::string::npos) << outcome.message;
      // Only a failed sync of the folder comes after the new file is in
      // place: then it is the whole new file.
      Snapshot const left = Take(project_.Native());
      if (calls[n - 1] == Call::kSyncFolder && n == calls.size()) {
        // A workbook's entries carry the time they were written (to 2 s), so
        // a write a tick later differs there and only there: same size.
        Snapshot others = left;
        Snapshot expected = after;
        others.erase(writer.target);
        expected.erase(writer.target);
        EXPECT_EQ(DifferingFiles(others, expected), "");
        ASSERT_TRUE(left.count(writer.target));
        EXPECT_EQ(left.at(writer.target).size(), after.at(writer.target).size());
        EXPECT_NE(left.at(writer.target), before.count(writer.target) ? before.at(writer.target) : std::string());
      } else {
        EXPECT_EQ(DifferingFiles(left, before), "");
      }
      Restore(project_.Native(), before);
    }
  }

  ScratchFolder project_;
  Korv::App::Session session_;
};

TEST_F(SaveFaults, SavingTheSampleProjectsDrawing) {
  CheckEveryFault({"QSAVE over the drawing", "master.dwg", [&] { return Command(L"QSAVE"); }});
  CheckEveryFault({"SAVEAS over another drawing", "site/site-plan.dwg",
                   [&] { return Command(L"SAVEAS " + Host("site/site-plan.dwg") + L" Yes"); }});
  CheckEveryFault(
      {"SAVEAS to a new drawing", "sheets/new.dwg", [&] { return Command(L"SAVEAS " + Host("sheets/new.dwg")); }});
}

TEST_F(SaveFaults, WritingABlockToANewDrawing) {
  CheckEveryFault({"WBLOCK", "common/block.dwg", [&] { return Command(L"WBLOCK " + Host("common/block.dwg")); }});
}

TEST_F(SaveFaults, WritingCellsBackIntoASpreadsheet) {
  auto writeCells = [&](std::string const& file, std::wstring const& sheet) {
    return [this, file, sheet] {
      std::wstring message;
      Korv::ErrorStatus const status =
          Korv::DataLinks::WriteSpreadsheet(Host(file), sheet, L"B2", {{L"7"}}, message);
      return Outcome{status != Korv::eOk, Util::MakeNarrowString(message)};
    };
  };
  CheckEveryFault({"a CSV file", "datalinks/door-counts.csv", writeCells("datalinks/door-counts.csv", L"")});
  CheckEveryFault(
      {"a workbook", "datalinks/door-schedule.xlsx", writeCells("datalinks/door-schedule.xlsx", L"Doors")});
}

TEST_F(SaveFaults, CopyingAFileOverAnother) {
  CheckEveryFault({"a copy", "images/logo.png", [&] {
                     try {
                       Util::File::Copy(Host("images/site-scan.tif"), Host("images/logo.png"), true);
                       return Outcome{};
                     } catch (Util::Exceptions::ManagedException const& e) {
                       return Outcome{true, Util::MakeNarrowString(e.Message())};
                     }
                   }});
}

}  // namespace
