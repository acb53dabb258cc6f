// A host program that leaves its session to the exit-time teardown: the
// session lives in a function-local static, as a program's one global host
// would, so the exit handlers destroy it among the host library's own
// statics, in whatever order the process has made them. It opens the
// drawings it is given (with what they attach; the last one modified, so
// that closing it has work to do) and exits with 0. After the session is
// gone the open-object ledger is read: an object still open, or destroyed
// with its drawing while open, ends the program with 5 and the ledger's
// lines on standard error.
//
//   static_session [--exit] [--load MODULE] [--command LINE] [--leave-open] DRAWING...
//
// Drawings are host paths. --exit ends through std::exit from inside a
// function instead of by returning from main; --load loads a module (a
// file name on the module path of the setting) first; --command runs a script line
// in the last drawing first; --leave-open leaves its block table open for
// read, as a faulty caller would.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/db/open_object_ledger.h"
#include "host/platform/utf8.h"

namespace {

using Korv::Db::OpenObjectLedger;

Korv::App::Session& HostSession() {
  static Korv::App::Session session;
  return session;
}

// Registered before the session is made, so it runs after the session's
// teardown.
void CheckTheLedger() {
  if (OpenObjectLedger::OpenCount() == 0 && OpenObjectLedger::AbandonedCount() == 0) return;
  std::string const lines = Util::MakeNarrowString(OpenObjectLedger::Describe() + OpenObjectLedger::DescribeAbandoned());
  std::fprintf(stderr, "objects left open:\n%s", lines.c_str());
  std::_Exit(5);
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(&CheckTheLedger);
  int first = 1;
  auto option = [&](const char* name) {
    if (first >= argc || std::strcmp(argv[first], name) != 0) return false;
    ++first;
    return true;
  };
  bool const exitCall = option("--exit");
  std::wstring module;
  if (first + 1 < argc && option("--load")) module = Util::MakeWideString(std::string_view(argv[first++]));
  std::wstring command;
  if (first + 1 < argc && option("--command")) command = Util::MakeWideString(std::string_view(argv[first++]));
  bool const leaveOpen = option("--leave-open");
  if (first >= argc) return 2;

  KrApDocManager& documents = HostSession().documents();
  if (!module.empty() && !HostSession().linker().loadModule(module.c_str(), true)) return 3;
  KrApDocument* document = nullptr;
  for (int i = first; i < argc; ++i) {
    std::wstring const path = Util::MakeWideString(std::string_view(argv[i]));
    if (documents.openDocument(path.c_str(), document) != Korv::eOk) return 3;
  }
  if (!command.empty() && Korv::App::CommandProcessor::RunLine(command) != kEdNormal) return 4;
  KrDbDatabase* const database = document->database();
  database->setDbmod(database->dbmod() + 1);
  if (leaveOpen) {
    KrDbBlockTable* table = nullptr;
    if (database->getBlockTable(table, KrDb::kForRead) != Korv::eOk) return 3;
  }
  if (exitCall) std::exit(0);
  return 0;
}
