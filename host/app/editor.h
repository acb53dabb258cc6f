#pragma once

// The host's editor: the object modules find under "KrEditor" in the system
// registry, to which they attach editor reactors. It also holds the editor's
// session state: the system variables' stored values (host/app/
// system_variables.h), the live preview state, and the drawing view and
// command-line windows with the keyboard focus. Owned by the host session.
// Not copyable. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/app/editor_reactor.h"
#include "host/export.h"
#include "host/rx/rx_object.h"

class KrEditor;

// A window of the host (the drawing view, the docked command line). The
// headless host keeps only which one has the keyboard focus.
class KORV_HOST_API KrEdWindow {
 public:
  explicit KrEdWindow(KrEditor* editor) : editor_(editor) {}
  KrEdWindow(KrEdWindow const&) = delete;
  KrEdWindow& operator=(KrEdWindow const&) = delete;

  // Gives this window the keyboard focus.
  void SetFocus();
  bool HasFocus() const;

 private:
  KrEditor* editor_;
};

class KORV_HOST_API KrEditor : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrEditor);

 public:
  KrEditor();
  KrEditor(KrEditor const&) = delete;
  KrEditor& operator=(KrEditor const&) = delete;
  ~KrEditor() override;

  // Adding one twice adds it once. The reactor stays the caller's.
  void addReactor(KrEditorReactor* reactor);
  void removeReactor(KrEditorReactor* reactor);
  bool hasReactor(KrEditorReactor const* reactor) const;

  // Host side: tells every reactor, in the order added, and answers whether
  // one of them vetoed.
  template <typename... Params, typename... Args>
  bool notify(void (KrEditorReactor::*notification)(Params...), Args&&... args) {
    bool vetoed = false;
    std::vector<KrEditorReactor*> const snapshot = reactors_;
    for (KrEditorReactor* const reactor : snapshot) {
      if (!hasReactor(reactor)) continue;
      reactor->vetoed_ = false;
      (reactor->*notification)(args...);
      if (hasReactor(reactor) && reactor->vetoed_) vetoed = true;
      if (hasReactor(reactor)) reactor->vetoed_ = false;
    }
    return vetoed;
  }

  // The pick-first selection; setting it tells pickfirstModified.
  std::vector<std::uint64_t> const& pickfirst() const noexcept { return pickfirst_; }
  void setPickfirst(std::vector<std::uint64_t> ids);

  // Live preview (the host shows a change before it is made).
  bool isLivePreviewStarted() const noexcept { return livePreview_; }
  void setLivePreview(bool started) noexcept { livePreview_ = started; }

  // The drawing view was resized: tells dwgViewResized with the view's value.
  void resizeDrawingView();
  std::int64_t drawingViewValue() const noexcept;

  KrEdWindow* drawingView() noexcept { return &drawingView_; }
  KrEdWindow* commandLineWindow() noexcept { return &commandLine_; }
  KrEdWindow const* focus() const noexcept { return focus_; }

  // Host side: the stored values of the system variables that are not
  // derived from the current document, by upper-case name.
  std::map<std::wstring, short>& storedShorts() noexcept { return shorts_; }
  std::map<std::wstring, std::wstring>& storedStrings() noexcept { return strings_; }

  // The folder of drawings not saved yet (DWGPREFIX of a new drawing), and
  // the support path kredFindFile searches; host paths, set by the session.
  std::wstring const& drawingFolder() const noexcept { return drawingFolder_; }
  void setDrawingFolder(std::wstring folder) { drawingFolder_ = std::move(folder); }
  std::vector<std::wstring> const& supportPath() const noexcept { return supportPath_; }
  void setSupportPath(std::vector<std::wstring> folders) { supportPath_ = std::move(folders); }

  // Expression-language functions modules defined (kredDefun), by name,
  // with their codes, and the help registered for them (kredSetFunHelp).
  std::map<std::wstring, int>& lispFunctions() noexcept { return lispFunctions_; }
  std::map<std::wstring, std::wstring>& functionHelp() noexcept { return functionHelp_; }

 private:
  friend class KrEdWindow;

  std::vector<KrEditorReactor*> reactors_;
  std::vector<std::uint64_t> pickfirst_;
  bool livePreview_ = false;
  KrEdWindow drawingView_;
  KrEdWindow commandLine_;
  KrEdWindow const* focus_ = nullptr;
  std::map<std::wstring, short> shorts_;
  std::map<std::wstring, std::wstring> strings_;
  std::wstring drawingFolder_;
  std::vector<std::wstring> supportPath_;
  std::map<std::wstring, int> lispFunctions_;
  std::map<std::wstring, std::wstring> functionHelp_;
};

// The session's editor ("KrEditor" in the system registry); null while no
// session runs.
KORV_HOST_API KrEditor* krEditor();

// The editor's windows; null while no session runs.
KORV_HOST_API KrEdWindow* kredGetKorvDwgView();
KORV_HOST_API KrEdWindow* kredGetKorvDockCmdLine();
// True while the host shows a live preview.
KORV_HOST_API bool kredIsLivePreviewStarted();
