#pragma once

// KrxUtil::CommandInfo: the name of a host command — the one running in a
// document, or one given by name — and whether it is one of the commands
// the system reacts to (undo and redo, symbol redefinition, reference
// editing, menu loading, closing, saving, quitting, the add-in's own).
// Names are compared as the system compares every name: ordinal, without
// regard to case. An empty name is none of them.

#include <string>

#include "xrefservice/export.h"

class KrApDocument;

namespace KrxUtil {

class KRX_API CommandInfo {
 public:
  // The command running in `document`; empty when none runs or the host
  // cannot say.
  explicit CommandInfo(KrApDocument const& document);
  // The name under which the host's command stack knows `name` (its global
  // name), or `name` itself when the stack does not know it.
  explicit CommandInfo(const wchar_t* name);

  std::wstring const& Name() const noexcept { return name_; }

  bool IsUndo() const;
  bool IsRedo() const;
  bool IsUndefine() const;
  bool IsRedefine() const;
  bool IsCoffra() const;
  bool IsRefEdit() const;
  bool IsRefClose() const;
  bool IsMenuLoad() const;
  bool IsClose() const;
  bool IsQSave() const;
  bool IsQuit() const;
  bool IsCloseAll() const;

 private:
  bool operator==(std::wstring const& other) const;

  std::wstring name_;
};

}  // namespace KrxUtil
