#include "apps/korv/repath_command.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apps/korv/dependency_report.h"
#include "apps/korv/failure.h"
#include "apps/korv/module_client.h"
#include "apps/korv/path_display.h"
#include "apps/korv/repath_client.h"
#include "apps/korv/terminal.h"
#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/input.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/models/pellano_model_def.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"
#include "host/util/strings.h"

namespace Korv::Cli {

namespace {

// A path start as given: a native path from the root becomes the host path
// that drawings store for it; anything else is taken as the host's text
// (a drive or share path, or the start of a relative saved path).
std::wstring PathStart(std::string const& given, char const* option) {
  if (given.empty()) throw Failure(std::string(option) + ": a path is needed", kExitUsage);
  if (given.front() != '/') {
    // Drawings store host paths with backslashes; a URL keeps its slashes.
    std::wstring text = Util::MakeWideString(given);
    if (text.find(L"://") == std::wstring::npos) std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
  }
  std::optional<std::wstring> host = Korv::Platform::ToHostPath(given);
  if (!host) throw Failure(std::string(option) + ": " + given + ": no drive of the host covers it", kExitUsage);
  // "/old/" names the same folder as "/old".
  if (given.size() > 1 && given.back() == '/' && !host->empty() && host->back() != L'\\') *host += L'\\';
  return *host;
}

struct Drawing {
  std::string shown;  // as the user gave it
  KrApDocument* document = nullptr;
  std::vector<RepathChange> changes;
};

// Why the host cannot save the drawing, where that can be known before
// anything is saved; empty when it can.
std::string WhyNotSaved(KrApDocument const& document) {
  if (document.isOpenElsewhere()) return "is open elsewhere (its file is locked)";
  if (document.isReadOnly()) return "is read-only";
  std::optional<std::string> const native = Korv::Platform::ToNativePath(document.fileName());
  if (!native) return "cannot be written";
  // The save writes a new file beside it and renames it over the drawing.
  std::string const folder = std::filesystem::path(*native).parent_path().string();
  if (::access(folder.c_str(), W_OK) != 0) return "its folder cannot be written";
  return {};
}

// Runs a host command in the document with the answers given, as typed.
bool RunCommand(KrApDocument& document, wchar_t const* name, std::vector<std::wstring> const& answers,
                std::string& message) {
  krDocManagerPtr()->setCurDocument(&document);
  Korv::App::InputQueue::Clear();
  for (std::wstring const& answer : answers) Korv::App::InputQueue::Push(answer);
  Korv::App::CommandLine::Clear();
  int const result = Korv::App::CommandProcessor::Run(name);
  Korv::App::InputQueue::Clear();
  std::wstring said = Korv::App::CommandLine::Take();
  // The command's last line says why it failed.
  while (!said.empty() && (said.back() == L'\n' || said.back() == L'.')) said.pop_back();
  if (std::size_t const line = said.rfind(L'\n'); line != std::wstring::npos) said.erase(0, line + 1);
  message = Util::MakeNarrowString(said);
  return result == kEdNormal;
}

std::string Plural(std::size_t count, char const* one, char const* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// For programs: what changed (or would), drawing by drawing.
std::string Json(std::vector<Drawing> const& drawings, bool dryRun) {
  nlohmann::ordered_json report = {{"dryRun", dryRun}, {"saved", !dryRun}, {"drawings", nlohmann::json::array()}};
  for (Drawing const& drawing : drawings) {
    if (drawing.changes.empty()) continue;
    nlohmann::ordered_json changes = nlohmann::json::array();
    for (RepathChange const& change : drawing.changes) {
      changes.push_back({{"kind", KindWords(static_cast<Attachment::FileType::Enum>(change.type))},
                         {"name", Util::MakeNarrowString(change.name)},
                         {"old", Util::MakeNarrowString(change.oldPath)},
                         {"new", Util::MakeNarrowString(change.newPath)},
                         {"fileThere", change.fileThere}});
    }
    report["drawings"].push_back({{"drawing", drawing.shown}, {"changes", std::move(changes)}});
  }
  if (report["drawings"].empty()) report["saved"] = false;
  return report.dump(2) + "\n";
}

}  // namespace

RepathCommand::RepathCommand(CLI::App& app) {
  repath_ = app.add_subcommand("repath", "Rewrite the saved paths of references that start with a folder, and save");
  repath_->add_option("drawing", drawings_, "Drawing files (native paths)")->required()->type_name("DRAWING");
  repath_->add_option("--from", from_, "Saved paths that are OLD or lie below it ...")->required()->type_name("OLD");
  repath_->add_option("--to", to_, "... get NEW in its place")->required()->type_name("NEW");
  repath_->add_flag("--relative", relative_, "Save the new paths relative to each drawing's folder where they can be")
      ->disable_flag_override();
  repath_->add_flag("--dry-run", dryRun_, "Show what would change; save nothing")->disable_flag_override();
  repath_->footer(
      "OLD and NEW: a native path from the root (/srv/old), or a host path as drawings store it (P:\\old, "
      "..\\lib).\nPaths are compared as the host compares file names (case ignored, either separator), whole "
      "folder names only.\nOnly the drawings' own references change: name each drawing whose paths should change.\n"
      "Covered: attached drawings, raster images, DWF, DGN and PDF underlays.");
}

bool RepathCommand::Parsed() const { return repath_->parsed(); }

int RepathCommand::Run(HostOptions const& hostOptions, bool json) const {
  std::wstring const from = PathStart(from_, "--from");
  std::wstring const to = PathStart(to_, "--to");
  HostRuntime host(hostOptions);
  auto const entry = reinterpret_cast<RepathInterfaceFunction>(host.session().linker().getSymbolAddress(
      kClientService, Util::MakeWideString(kRepathInterfaceSymbol).c_str()));
  RepathClient const* const client = entry != nullptr ? entry() : nullptr;
  if (client == nullptr) throw Failure(Util::MakeNarrowString(kClientModule) + ": does not offer " + kRepathInterfaceSymbol);

  // Models are read only when their classes are there, as korv deps has it.
  Korv::Models::DemandLoadModelClasses();
  // Every drawing is opened and planned before anything changes; one named
  // twice is one drawing.
  std::vector<Drawing> drawings;
  std::vector<std::string> failures;
  for (std::string const& given : drawings_) {
    try {
      std::wstring const path = HostPathOf(given);
      bool twice = false;
      for (Drawing const& drawing : drawings) {
        twice = twice || Util::Order(drawing.document->fileName(),
                                     Korv::Platform::FullHostPath(path).value_or(path), Util::kOrdinalOrder,
                                     Util::kIgnoreCase) == 0;
      }
      if (twice) continue;
      KrApDocument& document = host.Open(given);
      drawings.push_back({given, &document, {}});
    } catch (Failure const& failure) {
      failures.push_back(failure.what());
    }
  }
  for (std::string const& failure : failures) std::cerr << "korv: " << Printable(failure) << '\n';
  if (!failures.empty()) return kExitFailure;

  RepathRequest const request{from, to, relative_};
  std::size_t references = 0;
  std::size_t changed = 0;
  for (Drawing& drawing : drawings) {
    host.session().documents().setCurDocument(drawing.document);
    drawing.changes = client->Plan(*drawing.document, request);
    references += drawing.changes.size();
    if (!drawing.changes.empty()) ++changed;
  }
  if (references == 0) {
    std::cout << (json ? Json(drawings, dryRun_) : "nothing to repath\n") << std::flush;
    return kExitOk;
  }

  std::ostringstream lines;
  for (Drawing const& drawing : drawings) {
    if (drawing.changes.empty()) continue;
    lines << drawing.shown << '\n';
    for (RepathChange const& change : drawing.changes) {
      lines << "  " << KindWords(static_cast<Attachment::FileType::Enum>(change.type)) << ' '
            << Util::MakeNarrowString(change.name) << ": " << Util::MakeNarrowString(change.oldPath) << " → "
            << Util::MakeNarrowString(change.newPath) << (change.fileThere ? "" : "  (no file there)") << '\n';
    }
  }
  std::string const summary = Plural(references, "reference", "references") + " in " +
                              Plural(changed, "drawing", "drawings");
  if (dryRun_) {
    if (json) {
      std::cout << Json(drawings, true) << std::flush;
    } else {
      std::cout << Printable(lines.str()) << summary << " to repath (dry run: nothing saved)\n" << std::flush;
    }
    return kExitOk;
  }

  // Every drawing that changes must be one the host can save.
  for (Drawing const& drawing : drawings) {
    if (drawing.changes.empty()) continue;
    if (std::string const why = WhyNotSaved(*drawing.document); !why.empty()) {
      failures.push_back(drawing.shown + ": " + why + ": not repathed");
    }
  }
  // Then the changes, in memory: a reference that does not take its path
  // fails its command, which the host takes back.
  if (failures.empty()) {
    for (Drawing const& drawing : drawings) {
      if (drawing.changes.empty()) continue;
      std::string message;
      if (!RunCommand(*drawing.document, kRepathCommand,
                      {from, to, relative_ ? kRepathRelative : kRepathAsGiven}, message)) {
        failures.push_back(drawing.shown + ": " + (message.empty() ? "cannot be repathed" : message));
        break;
      }
    }
  }
  if (!failures.empty()) {
    for (std::string const& failure : failures) std::cerr << "korv: " << Printable(failure) << '\n';
    std::cerr << "korv: nothing saved\n";
    return kExitFailure;
  }
  std::vector<std::string> saved;
  for (Drawing const& drawing : drawings) {
    if (drawing.changes.empty()) continue;
    std::string message;
    if (!RunCommand(*drawing.document, L"QSAVE", {}, message)) {
      // The host names the file by its host path: "Cannot save <path>: <cause>".
      std::string const lead = "Cannot save " + Util::MakeNarrowString(drawing.document->fileName()) + ": ";
      if (message.compare(0, lead.size(), lead) == 0) message.erase(0, lead.size());
      std::cerr << "korv: " << Printable(drawing.shown) << ": cannot be saved: " << Printable(message) << '\n';
      if (saved.empty()) {
        std::cerr << "korv: nothing saved\n";
      } else {
        std::string list;
        for (std::string const& name : saved) list += (list.empty() ? "" : ", ") + name;
        std::cerr << "korv: saved before the failure: " << Printable(list) << '\n';
      }
      return kExitFailure;
    }
    saved.push_back(drawing.shown);
  }
  if (json) {
    std::cout << Json(drawings, false) << std::flush;
  } else {
    std::cout << Printable(lines.str()) << summary << " repathed and saved\n" << std::flush;
  }
  if (!std::cout) throw Failure("standard output: cannot be written");
  return kExitOk;
}

}  // namespace Korv::Cli
