#pragma once

// How korv ends: exit status 0 on success, 1 when a job fails (a drawing
// that cannot be opened, a script line that fails, a module that does not
// load), 2 when korv was called wrongly (options, arguments, settings).
// A Failure carries the whole message korv prints on stderr after "korv: ";
// it names the file at fault first and then the cause.

#include <stdexcept>
#include <string>

namespace Korv::Cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class Failure : public std::runtime_error {
 public:
  explicit Failure(std::string const& message, int exitCode = kExitFailure)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const noexcept { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace Korv::Cli
