/*
 * Turns a module number into the file name the host loads and the service name the host registers,
 * and passes load, unload and symbol requests on to the host. The two names serve different calls:
 * Load and Unload use the file name, IsLoaded and GetSymbolAddress the service name. A new module
 * therefore needs an entry in both maps, or one half of the calls treats it as unknown.
 */
#include "xrefservice/module_registry/module_registry.h"

#include <map>

#include "host/app/dynamic_linker.h"
#include "host/app/system_registry.h"

namespace Module {

// A const at namespace scope is private to its source file unless declared extern first; the
// header's extern declarations are what let other modules link to these.
const wchar_t* const kAddinService = L"CfKrAddinService";
const wchar_t* const kExKrIntService = L"ExKrInterfaceService";
const wchar_t* const kESWService = L"ExKrESWService";
const wchar_t* const kStartupService = L"CfKrStartupService";
const wchar_t* const kExKrSvcService = L"ExKrServiceService";
const wchar_t* const kCfKrSvcService = L"CfKrServiceService";
const wchar_t* const kKrICMService = L"KrICMService";
const wchar_t* const kKrMeService = L"KrMeServices";
const wchar_t* const kKrmAddinService = L"KrmAddinService";
const wchar_t* const kPublishService = L"TlwkPublish";
const wchar_t* const kVerticalsService = L"CfKrVerticalsService";
const wchar_t* const kKreAddinService = L"KreAddinService";

namespace {

using NameMap = std::map<Id, std::wstring>;

// Both maps are filled once, the first time they are asked while empty, and
// kept until the library unloads; map nodes never move, so the texts handed
// out stay valid that long.
NameMap& FileNames() {
  static NameMap names;
  if (names.empty()) {
    names = {
        {kAddin, L"cfkr_addin.krx"},
        {kXrefInterface, L"KrXrefCoffraInterface.krx"},
        {kXrefEsw, L"KrXrefEsw.krx"},
        {kStartupUI, L"cfkr_startupUI.krx"},
        {kXrefService, L"KrXrefService.krx"},
        {kService, L"cfkr_service.krx"},
        {kIsmUi, L"krismui.krx"},
        {kKrme, L"krme.krx"},
        {kKrmAddin, L"KrmAddin.krx"},
        {kPublish, L"KrPublish.qrx"},
        {kVerticals, L"cfkr_verticals.krx"},
        {kKreAddin, L"KreAddin.krx"},
        {kNotFound, L"Module not found.xyz"},
    };
  }
  return names;
}

NameMap& ServiceNames() {
  static NameMap names;
  if (names.empty()) {
    names = {
        {kAddin, kAddinService},
        {kXrefInterface, kExKrIntService},
        {kXrefEsw, kESWService},
        {kStartupUI, kStartupService},
        {kXrefService, kExKrSvcService},
        {kService, kCfKrSvcService},
        {kIsmUi, kKrICMService},
        {kKrme, kKrMeService},
        {kKrmAddin, kKrmAddinService},
        {kPublish, kPublishService},
        {kNotFound, L"CfKrUnknownService"},
        {kVerticals, kVerticalsService},
        {kKreAddin, kKreAddinService},
    };
  }
  return names;
}

// Null when the registry's entry is missing or is no dynamic linker, so each caller tests the
// answer before using it.
KrRxDynamicLinker* DynamicLinker() {
  return KrRxDynamicLinker::cast(krrxSysRegistry()->at(Korv::App::kDynamicLinkerName));
}

}  // namespace

// An id outside the table gets an empty entry: the empty name is what every
// caller below treats as "no such module".
const wchar_t* GetName(Id id) { return FileNames()[id].c_str(); }

// The map's index operator adds an empty text for an unknown id instead of failing: asking for 13
// stores an entry 13 and returns "". That is why the maps are handed out as changeable references.
const wchar_t* GetServiceName(Id id) { return ServiceNames()[id].c_str(); }

bool Load(Id id, bool printErrors) {
  std::wstring const name = GetName(id);
  if (name.empty()) return false;
  KrRxDynamicLinker* const linker = DynamicLinker();
  // The linker is looked up on each call and tested first, so without one the answer is false and
  // nothing is loaded.
  return linker != nullptr && linker->loadModule(name.c_str(), printErrors, false);
}

void Load(Id id) { static_cast<void>(Load(id, true)); }

void Unload(Id id) {
  std::wstring const name = GetName(id);
  if (name.empty()) return;
  if (KrRxDynamicLinker* const linker = DynamicLinker()) static_cast<void>(linker->unloadModule(name.c_str(), false, false));
}

// An unknown id asks the host about the empty service name, which no entry of the table uses.
bool IsLoaded(Id id) { return krrxServiceIsRegistered(GetServiceName(id)); }

void* GetSymbolAddress(Id id, std::wstring const& symbol) {
  const wchar_t* const service = GetServiceName(id);
  // Tested before the linker is even looked up, so a module that is not registered costs no linker
  // call. An unknown id leaves here too, by its empty name.
  if (!krrxServiceIsRegistered(service)) return nullptr;
  KrRxDynamicLinker* const linker = DynamicLinker();
  if (linker == nullptr) return nullptr;
  std::wstring const name = symbol;  // the linker gets its own copy
  return linker->getSymbolAddress(service, name.c_str());
}

}  // namespace Module
