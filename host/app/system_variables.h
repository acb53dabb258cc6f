#pragma once

// System variables, read and set through result buffers. Names are
// case-insensitive. The host keeps these:
//
//   name         type    set?  value
//   DWGPREFIX    string  no    folder of the current drawing, ending in "\"
//                              (the drawing folder for a drawing not saved)
//   DWGNAME      string  no    file name of the current drawing
//                              ("Drawing1.dwg" for one not saved)
//   DWGTITLED    short   no    1 when the current drawing was saved or read
//   DBMOD        short   no    modification state of the current drawing
//   REFEDITNAME  string  no    the attached drawing edited in place, or ""
//   CMDECHO      short   0..1  (1) echo of commands run by expressions
//   SDI          short   0..3  (0) single-document mode
//   REFPATHTYPE  short   0..2  (1) how reference paths are stored
//   FILEDIA      short   0..1  (0) file dialogues; never shown here
//
// Document variables need a current document (kEdError without one).
// Setting one tells the editor's reactors sysVarWillChange, then
// sysVarChanged; a refused set tells nothing.

#include <string>
#include <vector>

#include "host/app/result_buffer.h"
#include "host/export.h"

class KrEditor;

// Fills `result` with the variable's value: kEdNormal; kEdError for an
// unknown name, a null argument, a document variable without a document,
// or while no session runs. A string value is the caller's (free()).
KORV_HOST_API int kredGetVar(const wchar_t* name, KrResBuf* result);

// Sets the variable: kEdNormal; kEdError for an unknown or read-only
// variable (or no session); kEdReject for a value of the wrong type or out
// of range.
KORV_HOST_API int kredSetVar(const wchar_t* name, const KrResBuf* value);

// The variables as a dictionary of named values, for code that wants them
// without result buffers. Each answers the default when the variable is
// unknown, of another type, or no session runs.
class KORV_HOST_API KrRxVariablesDictionary {
 public:
  static short getInt16(const wchar_t* name, short defaultValue = 0);
  static std::wstring getString(const wchar_t* name, std::wstring const& defaultValue = {});
  // kEdNormal or the status of kredSetVar.
  static int setInt16(const wchar_t* name, short value);
  // The variables' names, upper case, in name order.
  static std::vector<std::wstring> names();
};

namespace Korv::App {
// The stored variables' starting values, put into a new editor.
void SetDefaultVariables(KrEditor& editor);
}  // namespace Korv::App
