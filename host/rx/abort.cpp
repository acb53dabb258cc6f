#include "host/rx/abort.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "host/util/strings.h"

void krrx_abort(const wchar_t* format, ...) {
  std::string line = "abort";
  if (format != nullptr) {
    std::vector<wchar_t> buffer(1024);
    va_list arguments;
    va_start(arguments, format);
    int const written = std::vswprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    // A message too long for the buffer is cut, not lost: the fault is
    // what matters, and there is no second chance to format it.
    std::wstring_view const text(buffer.data(), written >= 0 ? static_cast<std::size_t>(written) : std::wcslen(buffer.data()));
    line = Util::MakeNarrowString(text);
  }
  line += '\n';
  for (std::size_t done = 0; done < line.size();) {
    ssize_t const n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::abort();
}
