#include "apps/korv/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "apps/korv/failure.h"

namespace Korv::Cli {

StopSignals::StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  if (int const error = pthread_sigmask(SIG_BLOCK, &stop, &saved_); error != 0) {
    throw Failure(std::string("cannot take SIGINT and SIGTERM: ") + std::strerror(error));
  }
  fd_ = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    int const cause = errno;
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    throw Failure(std::string("cannot take SIGINT and SIGTERM: ") + std::strerror(cause));
  }
}

StopSignals::~StopSignals() {
  // A signal that came after the last Take stays pending and would act
  // once unblocked: taken here, since the loop it was meant for is over.
  Take();
  ::close(fd_);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int StopSignals::Take() {
  int last = 0;
  signalfd_siginfo info;
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) last = static_cast<int>(info.ssi_signo);
  return last;
}

}  // namespace Korv::Cli
