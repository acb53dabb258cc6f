/*
 * Builds command text and queues it for a document. sendLispCommand() lets LispCommandText()
 * assemble one expression, with each argument passed through QuoteLispArgument(), and hands it to
 * sendStringToExecute(). Only that last function touches the host.
 */
#include "xrefservice/hostutil/command_sending.h"

#include "host/app/document_manager.h"
#include "host/app/editor.h"

namespace KrxUtil {

const std::wstring endarg;

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7f; }

// Three digits are enough, since the largest control character, 0x7f, gives \177; ESC, 0x1b, gives
// \033.
void AppendOctal(std::wstring& out, wchar_t c) {
  auto const value = static_cast<unsigned>(c);
  out += L'\\';
  out += static_cast<wchar_t>(L'0' + ((value >> 6) & 7));
  out += static_cast<wchar_t>(L'0' + ((value >> 3) & 7));
  out += static_cast<wchar_t>(L'0' + (value & 7));
}

}  // namespace

void sendStringToExecute(KrApDocument& document, std::wstring const& text, bool echo) {
  std::wstring const line = text + L'\n';
  if (KrApDocManager* const manager = krDocManagerPtr()) {
    manager->sendStringToExecute(&document, line.c_str(), false, false, echo);
  }
  if (KrEdWindow* const view = kredGetKorvDwgView()) view->SetFocus();
  if (KrEdWindow* const commandLine = kredGetKorvDockCmdLine()) commandLine->SetFocus();
}

std::wstring QuoteLispArgument(std::wstring const& argument) {
  std::wstring out;
  out.reserve(argument.size());
  for (std::size_t at = 0; at < argument.size(); ++at) {
    wchar_t const c = argument[at];
    if (c == L'\\') {
      // An escape the caller wrote stays as it is; a backslash that would
      // escape the closing quote, or a control character, is itself escaped.
      if (at + 1 < argument.size() && !IsControl(argument[at + 1])) {
        out += c;
        // Takes the escaped character along, so the quote in \" is not escaped a second time.
        out += argument[++at];
      } else {
        // Consumes only the backslash. A control character after it is left to the next pass, so
        // backslash and line feed become \\\n.
        out += L"\\\\";
      }
    } else if (c == L'"') {
      out += L"\\\"";
    } else if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\r') {
      out += L"\\r";
    } else if (c == L'\t') {
      out += L"\\t";
    } else if (IsControl(c)) {
      AppendOctal(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring LispCommandText(std::wstring const& first, std::vector<std::wstring> const& further) {
  std::wstring command = L"\x03\x03(command";
  auto const append = [&command](std::wstring const& argument) {
    command += L" \"";
    command += QuoteLispArgument(argument);
    command += L'"';
  };
  append(first);
  for (std::wstring const& argument : further) {
    // Only further arguments can end the list; an empty first one is still sent as "".
    if (argument.empty()) break;
    append(argument);
  }
  command += L")(princ)";
  return command;
}

void sendLispCommand(KrApDocument& document, std::wstring const& first, std::vector<std::wstring> const& further) {
  sendStringToExecute(document, LispCommandText(first, further), false);
}

}  // namespace KrxUtil
