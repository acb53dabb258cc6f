#include "apps/korv/host_runtime.h"

#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <system_error>

#include "apps/korv/failure.h"
#include "apps/korv/file_cause.h"
#include "apps/korv/module_client.h"
#include "apps/korv/path_display.h"
#include "host/app/app_status.h"
#include "host/app/command_line.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/session.h"
#include "host/platform/path_mapping.h"
#include "host/util/strings.h"
#include "host/xref/xref_settings.h"

namespace Korv::Cli {

namespace {

// Host paths of native folders named by an option; `option` names it in
// the message of a folder that cannot be taken.
std::vector<std::wstring> HostFolders(std::vector<std::string> const& folders, char const* option) {
  std::vector<std::wstring> result;
  for (std::string const& folder : folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      throw Failure(folder + ": not a folder (" + option + ")", kExitUsage);
    }
    try {
      result.push_back(HostPathOf(folder));
    } catch (Failure const& failure) {
      throw Failure(std::string(failure.what()) + " (" + option + ")", kExitUsage);
    }
  }
  return result;
}

// The module path as the user gave it: native folders separated by ':'.
// The host leaves out entries of KORV_MODULE_PATH that are not absolute (a
// module path never depends on the current folder); korv refuses them
// rather than quietly loading from its own module folder instead.
void RefuseRelativeModuleFolders() {
  char const* const setting = std::getenv("KORV_MODULE_PATH");
  std::string_view rest(setting != nullptr ? setting : "");
  while (!rest.empty()) {
    std::size_t const colon = rest.find(':');
    std::string const entry(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!entry.empty() && entry.front() != '/') {
      throw Failure("KORV_MODULE_PATH: " + entry +
                        ": not an absolute folder (modules are never loaded relative to the current folder)",
                    kExitUsage);
    }
  }
}

std::string Join(std::vector<std::wstring> const& folders) {
  std::string text;
  for (std::wstring const& folder : folders) {
    if (!text.empty()) text += ":";
    std::optional<std::string> const native = Korv::Platform::ToNativePath(folder);
    text += native ? *native : Util::MakeNarrowString(folder);
  }
  return text;
}

// The host's message, with its own "<host path>: " lead taken off, so that
// korv can name the file the way the user gave it.
std::string CauseOf(std::wstring message, std::wstring const& hostPath) {
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  if (std::size_t const end = message.rfind(L'\n'); end != std::wstring::npos) message.erase(0, end + 1);
  std::wstring const lead = hostPath + L": ";
  if (message.compare(0, lead.size(), lead) == 0) message.erase(0, lead.size());
  if (!message.empty() && message.back() == L'.') message.pop_back();
  return Util::MakeNarrowString(message);
}

}  // namespace

std::string DefaultModuleFolder() {
  std::error_code error;
  std::filesystem::path const program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::filesystem::path const installed = program.parent_path().parent_path() / "lib" / "korv" / "modules";
  if (std::filesystem::is_directory(installed, error)) return installed.string();
  return program.parent_path().string();
}

HostRuntime::HostRuntime(HostOptions const& options) {
  Korv::App::SessionSettings settings;
  for (std::string const& drive : options.drives) {
    // As --xref-path checks its folders: a drive on a folder that is not
    // there would only show later, as drawings not found.
    std::error_code error;
    if (std::size_t const equals = drive.find('=');
        equals != std::string::npos && !std::filesystem::is_directory(drive.substr(equals + 1), error)) {
      throw Failure("--drive: " + drive + ": " + drive.substr(equals + 1) + " is not a folder", kExitUsage);
    }
    if (!settings.drives.empty()) settings.drives += ";";
    settings.drives += drive;
  }
  try {
    // The drive table comes first: every host path korv makes depends on it.
    session_ = std::make_unique<Korv::App::Session>(std::move(settings));
  } catch (std::invalid_argument const& error) {
    throw Failure(std::string(options.drives.empty() ? "KORV_DRIVES" : "--drive") + ": " + error.what(),
                  kExitUsage);
  }

  std::vector<std::wstring> modulePath;
  std::string moduleSource;
  if (options.modulePath.empty()) RefuseRelativeModuleFolders();
  if (!options.modulePath.empty()) {
    modulePath = HostFolders(options.modulePath, "--module-path");
    moduleSource = "--module-path";
  } else if (modulePath = Korv::App::ModulePathFromEnvironment(); !modulePath.empty()) {
    moduleSource = "KORV_MODULE_PATH";
  } else if (std::string const folder = DefaultModuleFolder(); !folder.empty()) {
    if (auto host = Korv::Platform::ToHostPath(folder)) modulePath.push_back(*host);
    moduleSource = "korv's own module folder";
  }
  session_->linker().setModulePath(modulePath);

  Korv::Xref::Settings& xref = Korv::Xref::Settings::Instance();
  savedSearchPath_ = xref.SearchPath();
  if (!options.xrefPath.empty()) xref.SetSearchPath(HostFolders(options.xrefPath, "--xref-path"));

  // The service first: the client is linked against it and must bind to
  // the copy the host loaded from the module path.
  LoadModule(kServiceModule, moduleSource);
  LoadModule(kClientModule, moduleSource);
  auto const entry = reinterpret_cast<ClientInterfaceFunction>(
      session_->linker().getSymbolAddress(kClientService, Util::MakeWideString(kClientInterfaceSymbol).c_str()));
  client_ = entry != nullptr ? entry() : nullptr;
  if (client_ == nullptr) {
    throw Failure(Util::MakeNarrowString(kClientModule) + ": does not offer korv's interface (" +
                  kClientInterfaceSymbol + ")");
  }
}

void HostRuntime::LoadModule(wchar_t const* fileName, std::string const& moduleSource) {
  Korv::App::CommandLine::Clear();
  Korv::ErrorStatus const status = session_->linker().load(fileName, true);
  if (status == Korv::eOk) return;
  std::string const where = "the module path \"" + Join(session_->linker().modulePath()) + "\" (" + moduleSource + ")";
  if (status == Korv::eModuleNotFound) {
    throw Failure(Util::MakeNarrowString(fileName) + ": not found on " + where);
  }
  std::string cause = CauseOf(Korv::App::CommandLine::Take(), fileName);
  if (cause.empty()) cause = "status " + std::to_string(static_cast<int>(status));
  throw Failure(Util::MakeNarrowString(fileName) + ": cannot be loaded from " + where + ": " + cause);
}

HostRuntime::~HostRuntime() {
  session_.reset();
  Korv::Xref::Settings::Instance().SetSearchPath(savedSearchPath_);
}

KrApDocument& HostRuntime::Open(std::string const& nativePath) {
  std::error_code error;
  std::filesystem::file_status const kind = std::filesystem::status(nativePath, error);
  if (!std::filesystem::exists(kind)) throw Failure(nativePath + ": " + WhyUnreachable(error));
  if (std::filesystem::is_directory(kind)) throw Failure(nativePath + ": is a folder, not a drawing");
  std::wstring const hostPath = HostPathOf(nativePath);

  Korv::App::CommandLine::Clear();
  KrApDocument* document = nullptr;
  Korv::ErrorStatus const status = session_->documents().openDocument(hostPath.c_str(), document);
  if (status != Korv::eOk || document == nullptr) {
    std::string cause = CauseOf(Korv::App::CommandLine::Take(), hostPath);
    if (cause.empty()) cause = "cannot be opened (status " + std::to_string(static_cast<int>(status)) + ")";
    throw Failure(nativePath + ": " + cause);
  }
  return *document;
}

}  // namespace Korv::Cli
