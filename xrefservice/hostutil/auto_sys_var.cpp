/*
 * Saves a system variable, sets a new value and writes the saved one back on destruction; the
 * variant held in state_ decides which type is restored.
 */
#include "xrefservice/hostutil/auto_sys_var.h"

#include "xrefservice/hostutil/kred.h"

namespace KrxUtil {

AutoSysVar::AutoSysVar(std::wstring const& name, short value) : state_(std::in_place_type<Detail::ShortSysVar>) {
  auto& state = std::get<Detail::ShortSysVar>(state_);
  state.name = name;
  // Reading comes first: if GetVar throws, SetVar is not reached and no destructor runs for the
  // unfinished object.
  state.read = kred::GetVar(name, state.saved) == kred::kNormal;
  kred::SetVar(name, value);
}

AutoSysVar::AutoSysVar(std::wstring const& name, std::wstring const& value)
    : state_(std::in_place_type<Detail::StringSysVar>) {
  auto& state = std::get<Detail::StringSysVar>(state_);
  state.name = name;
  kred::GetVar(name, state.saved);
  kred::SetVar(name, value);
}

AutoSysVar::~AutoSysVar() {
  if (auto const* const shortState = std::get_if<Detail::ShortSysVar>(&state_)) {
    if (shortState->read) kred::SetVar(shortState->name, shortState->saved);
  } else if (auto const* const stringState = std::get_if<Detail::StringSysVar>(&state_)) {
    kred::SetVar(stringState->name, stringState->saved);
  }
}

}  // namespace KrxUtil
