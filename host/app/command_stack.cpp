/*
 * Keeps the host's commands in one flat list, in the order they were added, with the group as a
 * mere attribute of each command. Adding and single removal identify a command by group and global
 * name together. Look-up goes by name alone and searches from the end, so a later command hides an
 * earlier one of the same name until it is removed. Name comparisons go through Same, so these
 * paths agree on what counts as equal.
 */
#include "host/app/command_stack.h"

#include <algorithm>

#include "host/app/result_buffer.h"
#include "host/app/system_registry.h"
#include "host/rx/error_status.h"
#include "host/util/order.h"

KORV_RX_DEFINE_MEMBERS(KrEdCommandStack, KrRxObject, 0, 0, nullptr, L"")

namespace {
bool Same(std::wstring_view a, std::wstring_view b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}
}  // namespace

KrEdCommandStack::~KrEdCommandStack() = default;

int KrEdCommandStack::addCommand(const wchar_t* group, const wchar_t* globalName, const wchar_t* localName,
                                 int flags, KrEdCommand::Body body) {
  if (group == nullptr || *group == L'\0' || globalName == nullptr || *globalName == L'\0') {
    return Korv::eInvalidKey;
  }
  // Only the same group is refused a second command of a global name; another group may reuse it
  // and then wins the look-up.
  for (auto const& command : commands_) {
    if (Same(command->groupName(), group) && Same(command->globalName(), globalName)) return Korv::eDuplicateKey;
  }
  commands_.push_back(std::make_unique<KrEdCommand>(group, globalName,
                                                    localName != nullptr && *localName != L'\0' ? localName
                                                                                                : globalName,
                                                    flags, std::move(body)));
  return Korv::eOk;
}

int KrEdCommandStack::addCommand(const wchar_t* group, const wchar_t* globalName, const wchar_t* localName,
                                 int flags, void (*function)()) {
  // The wrapper gives a plain function the int result a Body needs; a null function is still
  // registered and ends normally without doing anything.
  return addCommand(group, globalName, localName, flags, [function]() {
    if (function != nullptr) function();
    return static_cast<int>(kEdNormal);
  });
}

int KrEdCommandStack::removeCmd(const wchar_t* group, const wchar_t* globalName) {
  if (group == nullptr || globalName == nullptr) return Korv::eKeyNotFound;
  auto const found = std::find_if(commands_.begin(), commands_.end(), [&](auto const& command) {
    return Same(command->groupName(), group) && Same(command->globalName(), globalName);
  });
  if (found == commands_.end()) return Korv::eKeyNotFound;
  commands_.erase(found);
  return Korv::eOk;
}

int KrEdCommandStack::removeGroup(const wchar_t* group) {
  if (group == nullptr) return Korv::eKeyNotFound;
  auto const before = commands_.size();
  std::erase_if(commands_, [group](auto const& command) { return Same(command->groupName(), group); });
  return commands_.size() < before ? Korv::eOk : Korv::eKeyNotFound;
}

// The pointer stays good while other commands are added, since a growing list moves only its
// unique_ptrs; removing the command destroys it.
KrEdCommand const* KrEdCommandStack::lookupCmd(const wchar_t* name) const {
  if (name == nullptr) return nullptr;
  std::wstring_view wanted(name);
  bool globalOnly = false;
  // Prefixes may come in any order and number: "_.LINE" and "._LINE" both leave "LINE" and set
  // globalOnly, while ".LINE" still matches local names.
  while (!wanted.empty() && (wanted.front() == L'_' || wanted.front() == L'.')) {
    globalOnly = globalOnly || wanted.front() == L'_';
    wanted.remove_prefix(1);
  }
  if (wanted.empty()) return nullptr;
  // Newest group first: walk the commands from the end.
  for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
    if (Same((*it)->globalName(), wanted) || (!globalOnly && Same((*it)->localName(), wanted))) return it->get();
  }
  return nullptr;
}

KrEdCommandStack* krEdCommandStack() {
  return KrEdCommandStack::cast(krrxSysRegistry()->at(Korv::App::kCommandStackName));
}
