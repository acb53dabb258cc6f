// Erasing every instance of an attached drawing and of a raster image in
// one command, 1,000 vs 10,000 of each (100 vs 1,000 quick), with the change monitor watching:
// the time of the erasures (the reactors collect) and of the command's end
// (the collected erasures are judged and raised), measured in one run, and
// how much longer the larger takes (10 means linear, 100 quadratic).
//
//   bin/instance_erase_bench

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_result.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/session.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/images/image_operations.h"
#include "host/images/testing/sample_images.h"
#include "host/xref/testing/project_builder.h"
#include "xrefservice/events/change_monitor.h"

namespace {

using Clock = std::chrono::steady_clock;

// The two phases are kept apart so that growth in one is not hidden by the other. A run whose
// drawing cannot be opened returns this with zeros throughout.
struct Timing {
  double erase = 0;  // seconds
  double judge = 0;
  std::size_t events = 0;
};

// Copies the ids out and closes the block, so that the caller can erase entities with neither the
// block nor an iterator open. The list is empty if model space cannot be opened.
std::vector<KrDbObjectId> ModelSpace(KrDbDatabase& database) {
  std::vector<KrDbObjectId> ids;
  KrDbBlockTableRecord* space = nullptr;
  if (krdbOpenObject(space, database.modelSpaceId(), KrDb::kForRead) != Korv::eOk) return ids;
  KrDbBlockTableRecordIterator* it = nullptr;
  space->newIterator(it);
  for (; it != nullptr && !it->done(); it->step()) {
    KrDbObjectId id;
    it->getEntityId(id);
    ids.push_back(id);
  }
  // The iterator belongs to this function once newIterator hands it over, and it is deleted while
  // its block is still open.
  delete it;
  space->close();
  return ids;
}

// Builds a project with the given number of instances of one attached drawing and as many of one
// image, then times erasing what model space holds. With 1,000 instances that makes 2,000
// placements, so the sizes printed later are per kind.
Timing Run(int instances) {
  Korv::Testing::ProjectBuilder project;
  Korv::Testing::AttachOptions options;
  options.instances = instances;
  project.Drawing("host.dwg").Attach(L"Part", L"part.dwg", options);
  project.Drawing("part.dwg");
  project.Write();
  Korv::Images::Testing::WritePng(project.Native("logo.png"));

  KrApDocument* document = nullptr;
  if (krDocManagerPtr()->openDocument(project.Host("host.dwg").c_str(), document) != Korv::eOk) {
    std::fprintf(stderr, "cannot open the drawing\n");
    return {};
  }
  KrDbDatabase& database = *document->database();
  KrDbObjectId logo;
  Korv::Images::DefineImage(database, L"Logo", L"logo.png", logo);
  // Every placement shares the one definition made above, so the last erasure leaves that
  // definition without an instance.
  for (int i = 0; i < instances; ++i) {
    KrDbObjectId entity;
    Korv::Images::PlaceImage(database, logo, entity);
  }

  Events::ChangeMonitor& monitor = Events::ChangeMonitor::Instance();
  // Started after the images are placed, so that the monitor watches the erasures and not the
  // set-up.
  monitor.StartDwgReactors(&database);
  Timing timing;
  // Adds the records in each call, not the calls: one call with 1,000 records counts 1,000. It
  // holds a reference to the local timing, so it must be unhooked before this function returns.
  auto count = [&timing](Events::ChangeMonitor::Records const& records) { timing.events += records.size(); };
  // Its address is the key under which the three handlers are hooked and later removed together;
  // its value is not used here.
  int const receiver = 0;
  for (auto* event : {&monitor.DependenciesErased, &monitor.DependenciesPurged, &monitor.InstancesRemoved}) {
    event->Hook(&receiver, count);
  }

  KrEditor& editor = *krEditor();
  // Listed before the clock starts, so that walking model space is not part of the erase time.
  std::vector<KrDbObjectId> const entities = ModelSpace(database);
  // The erasures must fall between this notice and commandEnded, since the monitor collects them
  // during the command and judges them at its end.
  editor.notify(&KrEditorReactor::commandWillStart, L"ERASE");
  Clock::time_point const start = Clock::now();
  for (KrDbObjectId const id : entities) {
    KrDbObject* object = nullptr;
    if (krdbOpenObject(object, id, KrDb::kForWrite) != Korv::eOk) continue;
    object->erase();
    object->close();
  }
  // One reading ends the first phase and starts the second, so no time between them is lost or
  // counted twice.
  Clock::time_point const erased = Clock::now();
  editor.notify(&KrEditorReactor::commandEnded, L"ERASE");
  Clock::time_point const ended = Clock::now();
  // The handlers go first, so that nothing raised during the shutdown reaches the count. The
  // reactors stop while the database still exists, because closing the document ends its use.
  monitor.__RemoveAllEventHandlers(const_cast<int*>(&receiver));
  monitor.StopDwgReactors(&database);
  krDocManagerPtr()->closeDocument(document);

  timing.erase = std::chrono::duration<double>(erased - start).count();
  timing.judge = std::chrono::duration<double>(ended - erased).count();
  return timing;
}

}  // namespace

int main() {
  int const smaller = KorvBench::Size(1000, 100);
  int const larger = KorvBench::Size(10000, 1000);
  // The session comes before the monitor is initialised and outlives its Destroy call below, so
  // the monitor has a running host throughout.
  Korv::App::Session session;
  Events::ChangeMonitor::Instance().Initialize();
  // Both sizes run in the same process and session, which makes their ratio a fair one. If the
  // erasures take 0.02 s and then 0.2 s, the line below prints 10.0x.
  Timing const small = Run(smaller);
  Timing const large = Run(larger);
  Events::ChangeMonitor::Destroy();
  std::printf("instances  erase (s)  command end (s)  events\n");
  std::printf("%9d  %9.4f  %15.4f  %6zu\n", smaller, small.erase, small.judge, small.events);
  std::printf("%9d  %9.4f  %15.4f  %6zu\n", larger, large.erase, large.judge, large.events);
  std::printf("%s / %s: erase %.1fx, command end %.1fx (10 is linear, 100 quadratic)\n",
              KorvBench::Count(larger).c_str(), KorvBench::Count(smaller).c_str(), large.erase / small.erase,
              large.judge / small.judge);
  std::string const sizes = KorvBench::Growth(smaller, larger, "instances of each");
  KorvBench::Print({"erase-growth", "erasing every instance of a reference and of an image in one command",
                    "the same at a tenth of the instances", sizes, large.erase / small.erase});
  KorvBench::Print({"command-end-growth", "the command's end: the erasures judged and raised",
                    "the same at a tenth of the instances", sizes, large.judge / small.judge});
  return 0;
}
