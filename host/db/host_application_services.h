#pragma once

// The host application's services as the drawing database sees them: which
// database is the working one, and the URL test that path handling relies on.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "host/export.h"

class KrDbDatabase;

class KORV_HOST_API KrDbHostApplicationServices {
 public:
  KrDbHostApplicationServices() = default;
  KrDbHostApplicationServices(KrDbHostApplicationServices const&) = delete;
  KrDbHostApplicationServices& operator=(KrDbHostApplicationServices const&) = delete;
  virtual ~KrDbHostApplicationServices();

  // The database that host operations without a database argument work on;
  // null when none is set. A database that is destroyed stops being it.
  KrDbDatabase* workingDatabase() const noexcept { return working_; }
  void setWorkingDatabase(KrDbDatabase* database) noexcept { working_ = database; }

  // True for a URL: a scheme of two or more characters (a letter, then
  // letters, digits, "+", "-" or "."), then "://", then at least one
  // character. "C:\a" and "\\server\share" are not URLs. Null is not.
  virtual bool isURL(const wchar_t* path) const;

  // Whether the host shows messages (alerts, prompts beyond the command
  // line) now: 1 when it does, 0 when display is switched off. A module
  // that works quietly switches it off and back.
  virtual int readyToDisplayMessages() const { return displayMessages_ ? 1 : 0; }
  virtual void enableMessageDisplay(bool display) { displayMessages_ = display; }

  // Whether `localFile` is the local copy of a file the host fetched from a
  // web address, and that address (copied into `url`, at most `urlLength`
  // characters with the NUL; cut when longer). The headless host fetches
  // nothing, so only copies it was told of (setRemoteFile) count.
  virtual bool isRemoteFile(const wchar_t* localFile, wchar_t* url, std::size_t urlLength) const;
  void setRemoteFile(std::wstring const& localFile, std::wstring const& url);

  // The host's internal settings that are not system variables, by name:
  // "prefs" holds the reference-notification setting (a positive value is
  // on; 2 by default). False for a name the host does not keep.
  virtual bool getInternalVariable(const wchar_t* name, short& value) const;
  void setInternalVariable(std::wstring const& name, short value) { internals_[name] = value; }

  // Back to how a new host starts (the host session calls it): messages
  // shown, no remote copies, the internal settings at their defaults.
  void resetApplicationState() {
    displayMessages_ = true;
    remoteFiles_.clear();
    internals_ = {{L"prefs", 2}};
  }

 private:
  KrDbDatabase* working_ = nullptr;
  bool displayMessages_ = true;
  std::map<std::wstring, std::wstring> remoteFiles_;
  std::map<std::wstring, short> internals_{{L"prefs", 2}};
};

// The process's services object; never null.
KORV_HOST_API KrDbHostApplicationServices* krdbHostApplicationServices();
