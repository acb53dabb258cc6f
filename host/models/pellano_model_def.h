#pragma once

// Model-review models: KrDbPellanoModelDef, the definition of one attached
// model-review file (.PLD / .PLC), kept in the definition dictionary of its
// drawing (PellanoModelDefFactory), and shown by model references
// (KrDbPellanoModel entities) anywhere in the drawing's blocks.
//
// The classes come from the host module KrBIMUnderlayZdx.zdx: this header
// gives their interface, and the module registers the run-time classes and
// the code behind them when it loads. While it is not loaded, no object of the class can be made or opened as one, and a
// drawing read then keeps its definitions and model references as zombies,
// which write back what they filed unchanged (host/db/object.h).
//
// File names: the source file name is the path as the user gave it and the
// drawing saves it; the active file name is where the file was found when
// the definition last looked (setting the source, loading; a definition
// read from a drawing looks when first asked), empty when it was not found. A relative source is looked for against the
// drawing's folder, then its bare file name in that folder.
//
// Loading reads the file's header (host/models/pellano_file_header.h) and
// nothing else; a file that is missing or no model-review file of the kind
// its extension names leaves the definition unloaded with the status why.
// The changing operations need the definition open for write. Main thread
// only.

#include <optional>
#include <string>

#include "host/db/object.h"
#include "host/export.h"
#include "host/models/pellano_file_header.h"

class KORV_HOST_API KrDbPellanoModelDef : public KrDbObject {
 public:
  static constexpr const wchar_t* kClassName = L"KrDbPellanoModelDef";
  // The registered class object. While KrBIMUnderlayZdx.zdx is not loaded,
  // a stand-in class that no object is of (opens asking for the class are
  // refused, creating gives null): isRegistered() tells them apart.
  static KrRxClass* desc();
  static bool isRegistered();
  static KrDbPellanoModelDef* cast(KrRxObject const* object);
  static const wchar_t* className() { return kClassName; }

  ~KrDbPellanoModelDef() override;

  virtual std::wstring sourceFileName() const = 0;
  virtual std::wstring activeFileName() const = 0;
  // Sets the saved path and looks for the file (the active name follows).
  // Unloads a loaded definition first. eInvalidInput for an empty path.
  virtual Korv::ErrorStatus setSourceFileName(const wchar_t* path) = 0;

  virtual bool isLoaded() const = 0;
  // Reads the file's header: eOk and loaded, or the model status why not
  // (host/models/model_status.h), unloaded.
  virtual Korv::ErrorStatus load() = 0;
  // eOk, also for a definition that was not loaded.
  virtual Korv::ErrorStatus unload() = 0;
  // The status of the last load (eOk before any).
  virtual Korv::ErrorStatus loadStatus() const = 0;
  // The header read by the last successful load, while loaded.
  virtual std::optional<Korv::Models::PellanoFileHeader> header() const = 0;

  // Looks for the file now: true when one of the places searched holds a
  // file (whether it is a model-review file is load()'s question). Needs
  // only a read open; the active name it finds is not kept.
  virtual bool isFileFound() const = 0;
  // Model references in the definition's drawing that name it and are not
  // erased, in every block.
  virtual int entityCount() const = 0;

 protected:
  KrDbPellanoModelDef() = default;
};

namespace Korv::Models {

// The module file that brings the classes.
inline constexpr const wchar_t* kModelModuleName = L"KrBIMUnderlayZdx.zdx";

// True when the classes are registered, loading the module from the module
// path first when they are not (as the host loads a class's module on
// demand). Quiet: a missing module prints nothing.
KORV_HOST_API bool DemandLoadModelClasses();

// For KrBIMUnderlayZdx.zdx: the class objects it registered, handed over
// after registering and taken back (nulls) before deleting them.
KORV_HOST_API void SetRegisteredModelClasses(KrRxClass* definition, KrRxClass* reference);

// A sentence for a model status (host/models/model_status.h), for the
// command line: "the file is not there", ...; the number for others.
KORV_HOST_API std::wstring DescribeModelStatus(ErrorStatus status);

}  // namespace Korv::Models
