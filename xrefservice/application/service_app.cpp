/*
 * Turns the host's numbered messages into virtual calls on one static application object, which
 * brings up, feeds and takes down the module's shared event objects. Dispatch sits in the base
 * class, and its switch reaches whatever the derived class overrides. Start-up makes the
 * singletons first and then reports the drawings already open; later drawings arrive one at a
 * time, through the host's working database. The drawing messages lean on the change monitor that
 * start-up initialises, so start-up has to come first.
 */
#include "xrefservice/application/service_app.h"

#include <memory>

#include "xrefservice/events/add_in_source.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/coffraed_source.h"
#include "xrefservice/events/document_source.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/ref_edit_source.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/system_registry.h"
#include "host/db/host_application_services.h"
#include "host/platform/modules.h"
#include "host/rx/rx_class.h"
#include "host/util/crt.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/termmap/term_xref_map.h"

namespace exkr_service {

namespace {

constexpr unsigned kOk = 0;

// The host's dynamic linker, as the framework finds it: the object under
// "DynamicLinker" in the system registry, of class KrRxDynamicLinker.
KrRxDynamicLinker* DynamicLinker() { return KrRxDynamicLinker::cast(krrxSysRegistry()->at(Korv::App::kDynamicLinkerName)); }

// Null stands both for a host without a services object and for one with no current database, so
// callers need only one test.
const KrDbDatabase* WorkingDatabase() {
  KrDbHostApplicationServices const* const services = krdbHostApplicationServices();
  return services != nullptr ? services->workingDatabase() : nullptr;
}

}  // namespace

unsigned KrRxKrxApp::Dispatch(unsigned message, void* packet) {
  if (message > 15) return kOk;
  // Subtracting 1 from an unsigned 0 would wrap to the largest value, so message 0 gets its
  // position by hand. Message 13 becomes 12 and reaches OnPreQuit; message 6 becomes 5 and falls
  // through to OnOtherMessage.
  unsigned const position = message == 0 ? 15 : message - 1;
  switch (position) {
    case 0: return OnInitialise(packet);
    case 1: return OnUnload(packet);
    case 2: return OnDrawingLoaded(packet);
    case 3: return OnDrawingUnloaded(packet);
    case 4: return OnInvokeFunction(packet);
    case 12: return OnPreQuit(packet);
    default: return OnOtherMessage(position, packet);
  }
}

unsigned KrRxKrxApp::OnInitialise(void* packet) { return FrameworkInitialise(packet); }
unsigned KrRxKrxApp::OnUnload(void*) {
  FrameworkUnload();
  return kOk;
}
unsigned KrRxKrxApp::OnDrawingLoaded(void*) { return kOk; }
unsigned KrRxKrxApp::OnDrawingUnloaded(void*) { return kOk; }
// The module defines no expression-language functions: its table is empty,
// so there is nothing to call whatever the host's function code.
unsigned KrRxKrxApp::OnInvokeFunction(void*) { return kOk; }
unsigned KrRxKrxApp::OnPreQuit(void*) { return kOk; }
unsigned KrRxKrxApp::OnOtherMessage(unsigned, void*) { return kOk; }
void KrRxKrxApp::RegisterServerComponents() {}

unsigned KrRxKrxApp::FrameworkInitialise(void* packet) {
  resourceInstance_ = GetModuleHandleW(L"KrXrefService.krx");
  // A missing linker skips the step without failing start-up: the answer is kOk either way.
  if (unlock_) {
    if (KrRxDynamicLinker* const linker = DynamicLinker()) linker->unlockApplication(packet);
  }
  if (mdiAware_) {
    if (KrRxDynamicLinker* const linker = DynamicLinker()) linker->registerAppMDIAware(packet);
  }
  RegisterServerComponents();
  // The module registers no classes, commands or functions through the
  // framework's tables (its one class registers itself): nothing to walk.
  return kOk;
}

void KrRxKrxApp::FrameworkUnload() {}

unsigned Cexkr_serviceApp::OnInitialise(void* packet) {
  krXrefUtilCrtInitialize();
  unsigned const result = FrameworkInitialise(packet);
  krrxRegisterService(Module::kExKrSvcService);
  // The class is registered before the class tree is built, so that the tree takes it in.
  ExKrTermXrefMap::rxInit();
  krrxBuildClassHierarchy();
  Events::ChangeMonitor::Instance().Initialize();
  // These calls are made for their effect: the returned references are dropped, but the sources
  // exist before the first DrawingLoaded below.
  Events::Document::Instance();
  Events::Editor::Instance();
  Events::RefEdit::Instance();
  Events::Coffraed::Instance();

  KrApDocManager const* const manager = krDocManagerPtr();
  // No manager means no open documents to report, not a failed start: everything made above stays
  // in place.
  if (manager == nullptr) return result;
  std::unique_ptr<KrApDocumentIterator> const documents = manager->newKrApDocumentIterator();
  if (documents == nullptr) return result;
  Events::ChangeMonitor& monitor = Events::ChangeMonitor::Instance();
  for (; !documents->done(); documents->step()) {
    KrDbDatabase const* const database = documents->document()->database();
    if (database == nullptr) continue;
    monitor.StartDwgReactors(database);
    monitor.DrawingLoaded.Raise(*database);
  }
  return result;
}

unsigned Cexkr_serviceApp::OnDrawingLoaded(void*) {
  if (const KrDbDatabase* const database = WorkingDatabase()) {
    Events::ChangeMonitor& monitor = Events::ChangeMonitor::Instance();
    monitor.StartDwgReactors(database);
    monitor.DrawingLoaded.Raise(*database);
  }
  return kOk;
}

unsigned Cexkr_serviceApp::OnDrawingUnloaded(void*) {
  if (const KrDbDatabase* const database = WorkingDatabase()) {
    Events::ChangeMonitor& monitor = Events::ChangeMonitor::Instance();
    monitor.DrawingUnloaded.Raise(*database);
    monitor.StopDwgReactors(database);
  }
  return kOk;
}

unsigned Cexkr_serviceApp::OnUnload(void*) {
  FrameworkUnload();
  // remove hands the service object back, and this handler then owns it and deletes it.
  if (KrRxDictionary* const services = KrRxDictionary::cast(krrxSysRegistry()->at(Korv::App::kServiceDictionaryName))) {
    delete services->remove(Module::kExKrSvcService);
  }
  ExKrTermXrefMap::rxUninit();
  // The sources go in the reverse of the order start-up made them, and the monitor, made before
  // them, goes last.
  Events::RefEdit::Destroy();
  Events::Editor::Destroy();
  Events::Document::Destroy();
  Events::ChangeMonitor::Destroy();
  return kOk;
}

// The run time started in OnInitialise ends here and not in OnUnload, so an unload by itself
// leaves it up.
unsigned Cexkr_serviceApp::OnPreQuit(void*) {
  krXrefUtilCrtTerminate();
  return kOk;
}

void Cexkr_serviceApp::RegisterServerComponents() {}

namespace {
// Constant-initialised: it exists before any code of the module runs.
constinit Cexkr_serviceApp g_app;
}  // namespace

Cexkr_serviceApp& Cexkr_serviceApp::Instance() noexcept { return g_app; }

}  // namespace exkr_service
