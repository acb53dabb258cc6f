#pragma once

// Sets a system variable for the guard's lifetime: the constructor reads
// the variable's value and sets the given one, the destructor sets the value
// read back. Statuses of the host are dropped.
//
// A variable whose value is of the other type makes the constructor throw
// std::range_error (see kred::GetVar); nothing is changed then. A short
// variable that cannot be read (an unknown name) is not restored, since
// there is no value to restore; a string variable that cannot be read is
// restored to the empty string. Not copyable. Main thread only.

#include <string>
#include <variant>

#include "xrefservice/export.h"

namespace KrxUtil {

namespace Detail {
struct ShortSysVar {
  short saved = 0;
  bool read = false;  // whether `saved` is the value read
  std::wstring name;
};
struct StringSysVar {
  std::wstring saved;
  std::wstring name;
};
}  // namespace Detail

class KRX_API AutoSysVar {
 public:
  AutoSysVar(std::wstring const& name, short value);
  AutoSysVar(std::wstring const& name, std::wstring const& value);
  AutoSysVar(AutoSysVar const&) = delete;
  AutoSysVar& operator=(AutoSysVar const&) = delete;
  ~AutoSysVar();

 private:
  std::variant<Detail::ShortSysVar, Detail::StringSysVar> state_;
};

}  // namespace KrxUtil
