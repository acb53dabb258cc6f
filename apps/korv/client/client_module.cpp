// KorvClient.krx: korv's client of the reference service (see
// apps/korv/module_client.h). The host loads it after the service; it
// registers its service so that korv can find its interface the way an
// add-in's functions are found, through the dynamic linker.

#include <memory>

#include "apps/korv/client/dependency_report_builder.h"
#include "apps/korv/client/dependency_tree_builder.h"
#include "apps/korv/client/dependency_watch.h"
#include "apps/korv/client/event_log.h"
#include "apps/korv/client/repath_references.h"
#include "apps/korv/client/packed_reference_rewriter.h"
#include "apps/korv/module_client.h"
#include "host/app/dynamic_linker.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"

namespace Korv::Cli {
namespace {

// Holds no state: each method passes its arguments on to a function or class of this module, and
// being virtual they are reached through the object alone.
class Client final : public ModuleClient {
 public:
  DependencyTree BuildDependencyTree(KrApDocument& document) const override {
    // Qualified, since the bare name would find this member and not the free function; the same
    // holds for the other forwarding calls.
    return Korv::Cli::BuildDependencyTree(document);
  }
  DependencyReport BuildDependencyReport(KrApDocument& document, std::string const& repository) const override {
    return Korv::Cli::BuildDependencyReport(document, repository);
  }
  std::unique_ptr<EventLog> MakeEventLog(std::ostream& out, PathDisplay const& paths, bool json) const override {
    return std::make_unique<ModuleEventLog>(out, paths, json);
  }
  std::vector<RewrittenReference> RewritePackedReferences(KrApDocument& document,
                                                          PackedPlace const& placeOf) const override {
    return Korv::Cli::RewritePackedReferences(document, placeOf);
  }
  std::unique_ptr<DependencyWatch> MakeDependencyWatch(std::vector<KrApDocument*> const& documents, std::ostream& out,
                                                       PathDisplay const& paths, bool json, bool reload) const override {
    // The constructor already asks for the documents' files and notes their times, so changes
    // count from this call on. The list is copied but the documents are not: they must outlive the
    // watch.
    return std::make_unique<ModuleDependencyWatch>(documents, out, paths, json, reload);
  }
};

}  // namespace
}  // namespace Korv::Cli

extern "C" __attribute__((visibility("default"))) Korv::Cli::ModuleClient const* korvClientInterface() {
  // One shared object, kept by the module: the pointer must not be used once the module is
  // unloaded, and the caller does not delete it.
  static Korv::Cli::Client const client;
  return &client;
}

// Unload undoes what initialise set up, the service and the command; other messages do nothing,
// and the answer is 0 for all.
extern "C" __attribute__((visibility("default"))) unsigned krrxEntryPoint(unsigned message, void* packet) {
  if (message == Korv::App::kInitialise) {
    krrxRegisterService(Korv::Cli::kClientService);
    Korv::Cli::AddRepathCommand();
    if (KrRxDynamicLinker* const linker = krrxDynamicLinker()) linker->registerAppMDIAware(packet);
  } else if (message == Korv::App::kUnload) {
    Korv::Cli::RemoveRepathCommand();
    // The dictionary hands the removed entry back, so it is freed here; the dictionary itself is
    // only looked up and stays.
    if (KrRxDictionary* const services = krrxServiceDictionary()) delete services->remove(Korv::Cli::kClientService);
  }
  return 0;
}
