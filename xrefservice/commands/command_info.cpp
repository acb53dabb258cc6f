/*
 * Keeps the name of one host command and tells which of a fixed set of commands it is. A
 * constructor settles the name once, either from the command running in a document or from a given
 * name looked up in the host's registered command stack. The tests then compare only that stored
 * name with literal command names, so they ask nothing more of the host.
 */
#include "xrefservice/commands/command_info.h"

#include <initializer_list>

#include "host/app/command_processor.h"
#include "host/app/command_stack.h"
#include "host/app/rx_dictionary.h"
#include "host/app/system_registry.h"
#include "host/db/host_buffer.h"
#include "host/util/order.h"

namespace KrxUtil {
namespace {

bool SameName(std::wstring const& a, std::wstring const& b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

bool AnyOf(std::wstring const& name, std::initializer_list<const wchar_t*> names) {
  if (name.empty()) return false;
  for (const wchar_t* const candidate : names) {
    if (SameName(name, candidate)) return true;
  }
  return false;
}

KrEdCommandStack const* RegisteredCommands() {
  KrRxDictionary* const registry = krrxSysRegistry();
  // A null answer here makes the constructor from a name keep the name as it was given.
  if (registry == nullptr) return nullptr;
  return KrEdCommandStack::cast(registry->at(L"KORV_REGISTERED_COMMANDS"));
}

}  // namespace

CommandInfo::CommandInfo(KrApDocument const& document) {
  const wchar_t* text = nullptr;
  // Any failure leaves the name empty, so each of the tests below answers false.
  if (kredGetCommandForDocument(&document, text, false) != Korv::eOk || text == nullptr) return;
  // A copy of the host's text: it is good only while the command runs.
  wchar_t* const copy = krutNewString(text);
  if (copy == nullptr) return;
  name_ = copy;
  krutDelBuffer(copy);
}

CommandInfo::CommandInfo(const wchar_t* name) {
  if (name == nullptr) return;
  if (KrEdCommandStack const* const stack = RegisteredCommands()) {
    if (KrEdCommand const* const command = stack->lookupCmd(name)) {
      // The tests know global names only: a command registered as REFCLOSE with the local name
      // FERMERREF passes IsRefClose under either.
      name_ = command->globalName();
      return;
    }
  }
  name_ = name;
}

bool CommandInfo::operator==(std::wstring const& other) const { return SameName(name_, other); }

// Whole names are compared, not prefixes, so the short form U needs its own entry and UNDOX does
// not pass.
bool CommandInfo::IsUndo() const { return AnyOf(name_, {L"UNDO", L"U"}); }
bool CommandInfo::IsRedo() const { return AnyOf(name_, {L"REDO", L"MREDO"}); }
bool CommandInfo::IsUndefine() const { return AnyOf(name_, {L"UNDEFINE"}); }
bool CommandInfo::IsRedefine() const { return AnyOf(name_, {L"REDEFINE"}); }
bool CommandInfo::IsCoffra() const { return AnyOf(name_, {L"COFFRA"}); }
bool CommandInfo::IsRefEdit() const { return AnyOf(name_, {L"REFEDIT"}); }
bool CommandInfo::IsRefClose() const { return AnyOf(name_, {L"REFCLOSE"}); }
bool CommandInfo::IsMenuLoad() const { return AnyOf(name_, {L"MENU", L"CUILOAD", L"CUI", L"MENULOAD"}); }
bool CommandInfo::IsClose() const { return AnyOf(name_, {L"CLOSE"}); }
bool CommandInfo::IsQSave() const { return AnyOf(name_, {L"QSAVE"}); }
bool CommandInfo::IsQuit() const { return AnyOf(name_, {L"QUIT"}); }
bool CommandInfo::IsCloseAll() const { return AnyOf(name_, {L"CLOSEALL"}); }

}  // namespace KrxUtil
