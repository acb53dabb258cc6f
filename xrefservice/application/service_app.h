#pragma once

// The module's application object and the framework it sits on.
//
// The host talks to the module through krrxEntryPoint (module/
// entry_point.cpp), which hands each message to the application object's
// handler at the message's position: message m (1 to 15) reaches position
// m - 1, message 0 position 15, and anything above 15 reaches nothing. The
// handlers run on the host's main thread, inside the host's call, and all
// of them answer OK (0).
//
// Start-up (message 1), in order: the host utility library's run time; the
// framework's part (resource instance, unlocking the module and declaring
// it able to work with several documents, through the host's dynamic
// linker and the message packet); the service "ExKrServiceService"; the
// class of ExKrTermXrefMap and the class tree; the change monitor with its
// editor reactors; the event sources Document, Editor, RefEdit and Coffraed
// in that order; then, for every open document in the document manager's
// order, the change monitor's reactors on its database followed by
// DrawingLoaded.
//
// Unload (message 2), in order: the service, the class, the event sources
// RefEdit, Editor and Document, the change monitor. Events::Coffraed,
// Events::AddIn and the per-document data stay until the library goes.
//
// Drawing loaded (3): reactors on the working database, then DrawingLoaded.
// Drawing unloaded (4): DrawingUnloaded first, then the reactors go, so
// that handlers still see them.

#include <cstdint>

#include "xrefservice/export.h"

namespace exkr_service {

// The application framework's part of a module: the fields it keeps and
// the handlers of the messages, each answering OK unless overridden.
class KRX_API KrRxKrxApp {
 public:
  // The positions a message reaches (see above).
  static constexpr unsigned kPositionCount = 17;
  static constexpr unsigned kRegisterServerComponents = 16;

  constexpr KrRxKrxApp() = default;
  KrRxKrxApp(KrRxKrxApp const&) = delete;
  KrRxKrxApp& operator=(KrRxKrxApp const&) = delete;
  constexpr virtual ~KrRxKrxApp() = default;

  // Calls the handler of `message` with the packet and answers its code.
  unsigned Dispatch(unsigned message, void* packet);

  // The module's own handle, once initialised (null before).
  void* resourceInstance() const noexcept { return resourceInstance_; }

  virtual unsigned OnInitialise(void* packet);
  virtual unsigned OnUnload(void* packet);
  virtual unsigned OnDrawingLoaded(void* packet);
  virtual unsigned OnDrawingUnloaded(void* packet);
  virtual unsigned OnInvokeFunction(void* packet);
  virtual unsigned OnPreQuit(void* packet);
  // Every other position up to 15.
  virtual unsigned OnOtherMessage(unsigned position, void* packet);
  // Called by the framework's initialisation; reached by no message.
  virtual void RegisterServerComponents();

 protected:
  // The framework's initialisation: resource instance, unlock and
  // MDI-awareness as the flags ask, server components, and the (empty)
  // tables of classes and commands.
  unsigned FrameworkInitialise(void* packet);
  // The framework's unload: what the tables registered goes (nothing).
  void FrameworkUnload();

 private:
  void* resourceInstance_ = nullptr;
  bool unlock_ = true;
  bool mdiAware_ = true;
};

class KRX_API Cexkr_serviceApp final : public KrRxKrxApp {
 public:
  constexpr Cexkr_serviceApp() = default;

  unsigned OnInitialise(void* packet) override;
  unsigned OnUnload(void* packet) override;
  unsigned OnDrawingLoaded(void* packet) override;
  unsigned OnDrawingUnloaded(void* packet) override;
  unsigned OnPreQuit(void* packet) override;
  void RegisterServerComponents() override;

  // The one application object of the module.
  static Cexkr_serviceApp& Instance() noexcept;
};

}  // namespace exkr_service
