#pragma once

// The host's command stack ("KORV_REGISTERED_COMMANDS" in the system
// registry): every command the host knows, by group, with its global name
// (the one scripts and modules use) and its local name. Look-up ignores
// case, takes the global name or the local one, and a leading "_" (global
// name asked for) or "." (the built-in command, not a redefinition) is
// skipped. Commands added later come first in a look-up, so a module may put
// a command of its own before the host's. Not copyable. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/rx_object.h"

class KORV_HOST_API KrEdCommand {
 public:
  // What a command answers: kEdNormal (ended), kEdCancel (cancelled) or
  // kEdError (failed).
  using Body = std::function<int()>;

  // The command needs no current document (NEW, OPEN).
  static constexpr int kNoDocument = 1;
  // The command works on the undo record itself (UNDO, U, REDO, MREDO):
  // the processor opens no undo group around it.
  static constexpr int kNoUndoGroup = 2;

  KrEdCommand(std::wstring group, std::wstring globalName, std::wstring localName, int flags, Body body)
      : group_(std::move(group)),
        globalName_(std::move(globalName)),
        localName_(std::move(localName)),
        flags_(flags),
        body_(std::move(body)) {}

  const wchar_t* globalName() const noexcept { return globalName_.c_str(); }
  const wchar_t* localName() const noexcept { return localName_.c_str(); }
  const wchar_t* groupName() const noexcept { return group_.c_str(); }
  int commandFlags() const noexcept { return flags_; }
  int run() const { return body_ ? body_() : 0; }

 private:
  std::wstring group_;
  std::wstring globalName_;
  std::wstring localName_;
  int flags_;
  Body body_;
};

class KORV_HOST_API KrEdCommandStack : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrEdCommandStack);

 public:
  KrEdCommandStack() = default;
  KrEdCommandStack(KrEdCommandStack const&) = delete;
  KrEdCommandStack& operator=(KrEdCommandStack const&) = delete;
  ~KrEdCommandStack() override;

  // Adds a command. eDuplicateKey when the group has a command of that
  // global name, eInvalidKey for an empty group or name.
  int addCommand(const wchar_t* group, const wchar_t* globalName, const wchar_t* localName, int flags,
                 KrEdCommand::Body body);
  // A module's command: a plain function; it always ends normally.
  int addCommand(const wchar_t* group, const wchar_t* globalName, const wchar_t* localName, int flags,
                 void (*function)());
  // eKeyNotFound when there is no such command or group.
  int removeCmd(const wchar_t* group, const wchar_t* globalName);
  int removeGroup(const wchar_t* group);

  // The command of that name, or null.
  KrEdCommand const* lookupCmd(const wchar_t* name) const;

 private:
  std::vector<std::unique_ptr<KrEdCommand>> commands_;
};

// The session's command stack; null while no session runs.
KORV_HOST_API KrEdCommandStack* krEdCommandStack();
