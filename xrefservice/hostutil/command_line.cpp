/*
 * Writes to the host's command line and moves the focus there.
 */
#include "xrefservice/hostutil/command_line.h"

#include "host/app/command_line.h"
#include "host/app/editor.h"

namespace KrxUtil {

// The fixed format keeps percent signs literal.
void PrintString(std::wstring const& text) { krutPrintf(L"%ls", text.c_str()); }

void PrintLine(std::wstring const& text) { PrintString(text + L"\n"); }

void CmdLineSetFocus() {
  if (KrEdWindow* const commandLine = kredGetKorvDockCmdLine()) commandLine->SetFocus();
}

}  // namespace KrxUtil
