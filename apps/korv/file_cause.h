#pragma once

// Why a file named on the command line could not be reached, as korv says
// it after the file's name: "no such file" only when there is none; a loop
// of symbolic links, a folder that cannot be searched, a file standing
// where a folder should be or a name longer than the system takes each say
// so, rather than all looking like a missing file.

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace Korv::Cli {

inline std::string WhyUnreachable(int error) {
  switch (error) {
    case 0:
    case ENOENT:
      return "no such file";
    case ENOTDIR:
      return "no such file (a part of its path is a file, not a folder)";
    case ELOOP:
      return "cannot be reached: a loop of symbolic links";
    case EACCES:
      return "cannot be reached: permission denied (a folder on its path cannot be searched)";
    case ENAMETOOLONG:
      return "cannot be reached: a name in its path, or the path, is longer than the system allows";
    default: {
      std::string cause = std::strerror(error);
      if (!cause.empty()) cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
      return "cannot be reached: " + cause;
    }
  }
}

inline std::string WhyUnreachable(std::error_code const& error) {
  return WhyUnreachable(error.category() == std::system_category() || error.category() == std::generic_category()
                            ? error.value()
                            : 0);
}

}  // namespace Korv::Cli
