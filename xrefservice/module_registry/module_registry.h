#pragma once

// The registry of sibling modules: the modules of the add-in family and of
// the host's verticals that run beside this one. Each is known by a number
// (Module::Id), with the file name under which the host loads it and the
// service name under which it registers itself once loaded.
//
// The registry holds no load state of its own: whether a module is loaded
// and what it exports are asked of the host each time. Loading and
// unloading go through the host's dynamic linker ("DynamicLinker" in the
// system registry). Main thread only.

#include <cstdint>
#include <string>

#include "xrefservice/export.h"

namespace Module {

enum Id : std::int32_t {
  kAddin = 0,
  kXrefInterface = 1,
  kXrefEsw = 2,
  kStartupUI = 3,
  kXrefService = 4,  // this module
  kService = 5,
  kIsmUi = 6,
  kKrme = 7,       // the mechanical vertical's engine
  kKrmAddin = 8,   // the mechanical vertical's add-in
  kPublish = 9,
  kNotFound = 10,  // stands for a module outside the table: its file does not exist
  kVerticals = 11,
  kKreAddin = 12,
};

// The service names of the table, for callers that ask the host directly.
KRX_API extern const wchar_t* const kAddinService;
KRX_API extern const wchar_t* const kExKrIntService;
KRX_API extern const wchar_t* const kESWService;
KRX_API extern const wchar_t* const kStartupService;
KRX_API extern const wchar_t* const kExKrSvcService;
KRX_API extern const wchar_t* const kCfKrSvcService;
KRX_API extern const wchar_t* const kKrICMService;
KRX_API extern const wchar_t* const kKrMeService;
KRX_API extern const wchar_t* const kKrmAddinService;
KRX_API extern const wchar_t* const kPublishService;
KRX_API extern const wchar_t* const kVerticalsService;
KRX_API extern const wchar_t* const kKreAddinService;

// The module's file name ("krme.krx"); the empty string for an id outside
// the table. The text lives until the library unloads.
KRX_API const wchar_t* GetName(Id id);

// The service name the module registers ("KrMeServices"); the empty string
// for an id outside the table. The text lives until the library unloads.
KRX_API const wchar_t* GetServiceName(Id id);

// Asks the host's dynamic linker to load the module by its file name, from
// the host's module path. `printErrors` is passed on to the loader, which
// then writes the cause of a failure to the command line. False for an id
// outside the table, when the host has no dynamic linker, or when the
// loader fails; true also when the module was loaded already.
KRX_API bool Load(Id id, bool printErrors);
// Load(id, true), its answer dropped.
KRX_API void Load(Id id);

// Asks the dynamic linker to unload the module. Nothing for an id outside
// the table; the host's answer (the module may be locked or refuse) is
// dropped.
KRX_API void Unload(Id id);

// Whether the module's service is registered with the host, that is whether
// the module is loaded and initialised.
KRX_API bool IsLoaded(Id id);

// The address of `symbol` exported by the module, or null when the module's
// service is not registered (the linker is then not asked) or the module
// does not export it. Callers must test for null.
KRX_API void* GetSymbolAddress(Id id, std::wstring const& symbol);

}  // namespace Module
