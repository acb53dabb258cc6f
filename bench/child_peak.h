#pragma once

// Runs a program as a child process and reads its own peak resident size.
//
// getrusage's peak of a child is no good for a small program: Linux keeps,
// across exec, the larger of the peak of the child's memory before exec (a
// copy of the benchmark's own, several MiB) and after. So the child is
// traced, stopped as it exits, and its peak read from /proc while its
// memory is still its own program's (VmHWM of /proc/<pid>/status). Only the
// stops at exec and at exit are traced; they cost the run microseconds.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Korv::Bench {

struct ChildRun {
  double seconds = 0;
  double peakMiB = 0;  // 0 when it could not be read
  int status = 0;      // the exit status, or 128 + the signal
};

namespace Detail {

inline double PeakMiBOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

}  // namespace Detail

// Runs `command` (its first word a path) with its output thrown away.
inline ChildRun RunChild(std::vector<std::string> const& command) {
  auto const start = std::chrono::steady_clock::now();
  pid_t const child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    int const null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string const& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(argv[0]);
    std::_Exit(127);
  }
  ChildRun run;
  int status = 0;
  bool execStopSeen = false;
  while (::waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int signal = 0;
    if (!execStopSeen && WSTOPSIG(status) == SIGTRAP) {
      // The stop after exec: from here on, stop it once more as it exits.
      execStopSeen = true;
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      run.peakMiB = Detail::PeakMiBOf(child);
    } else {
      signal = WSTOPSIG(status);  // its own signal, passed on
    }
    ::ptrace(PTRACE_CONT, child, nullptr, signal);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace Korv::Bench
