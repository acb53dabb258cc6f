#pragma once

// Runs korv as a separate process, as a user would, and measures what it
// cost: wall time and peak resident memory. The peak is the high-water mark
// of korv's own address space (VmHWM), read while it runs, and wait4's
// figure where that one can be trusted: it also keeps the peak of the forked
// copy of this process from before the exec, which is at most what this
// process had resident then, so a larger figure is korv's own. (A run too
// short to be read at all, a few milliseconds, may show less than it used.) A run that outlives its time limit is killed and
// reported as such, so that a hang fails the test instead of stalling it.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Korv::Testing {

struct KorvRun {
  int exitCode = -1;  // -1 when it did not exit (killed by a signal)
  int signal = 0;     // the signal that ended it, 0 when it exited
  bool timedOut = false;
  double seconds = 0;
  long peakMegabytes = 0;
  std::string out;
  std::string err;
};

struct KorvRunOptions {
  std::filesystem::path folder;            // the current folder of the run
  std::chrono::seconds limit{60};          // killed after this long
  bool asNobody = false;                   // run as uid/gid 65534 (only when root)
  std::vector<std::string> environment;    // NAME=value, added to korv's
};

namespace Detail {
// The peak resident size of `pid` in megabytes once it runs `name`
// (before the exec it is still a copy of the test), else 0.
inline long PeakMegabytes(pid_t pid, std::string const& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool running = false;
  long kilobytes = 0;
  while (std::getline(status, line)) {
    if (line.rfind("Name:", 0) == 0) running = line == "Name:\t" + name.substr(0, 15);
    if (line.rfind("VmHWM:", 0) == 0) kilobytes = std::atol(line.c_str() + 6);
  }
  return running ? kilobytes / 1024 : 0;
}

// This process's resident size in megabytes.
inline long ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  }
  return 0;
}

inline std::string ReadWhole(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace Detail

// `program`: korv's path; `args` its arguments. Standard input is empty.
inline KorvRun RunKorv(std::string const& program, std::vector<std::string> const& args,
                       KorvRunOptions const& options) {
  std::filesystem::path const logs = options.folder.parent_path();
  std::string const stem = options.folder.filename().string();
  std::filesystem::path const outFile = logs / (stem + ".stdout");
  std::filesystem::path const errFile = logs / (stem + ".stderr");
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(options.environment);
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int const out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int const err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  long const residentAtFork = Detail::ResidentMegabytes();
  auto const start = std::chrono::steady_clock::now();
  pid_t const child = ::fork();
  if (child == 0) {
    int const in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(options.folder.c_str()) != 0) {
      ::_exit(125);
    }
    if (options.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(125);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  KorvRun run;
  int status = 0;
  rusage usage{};
  auto const deadline = start + options.limit;
  std::string const name = std::filesystem::path(program).filename().string();
  while (true) {
    // Read before reaping: a zombie's memory is gone.
    if (child > 0) run.peakMegabytes = std::max(run.peakMegabytes, Detail::PeakMegabytes(child, name));
    pid_t const done = child > 0 ? ::wait4(child, &status, WNOHANG, &usage) : -1;
    if (done != 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::wait4(child, &status, 0, &usage);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (long const reaped = usage.ru_maxrss / 1024; reaped > residentAtFork) {  // kilobytes on Linux
    run.peakMegabytes = std::max(run.peakMegabytes, reaped);
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = Detail::ReadWhole(outFile);
  run.err = Detail::ReadWhole(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return run;
}

}  // namespace Korv::Testing
