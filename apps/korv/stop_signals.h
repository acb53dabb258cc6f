#pragma once

// SIGINT and SIGTERM as something to read rather than something that
// interrupts: while a StopSignals lives, the two are blocked in the process
// and arrive on a descriptor (signalfd) that a loop polls with its other
// descriptors, so that the loop ends between two steps, with everything
// closed as on any other end. The destructor closes the descriptor and puts
// the signal mask back as it was. One at a time; not copyable.

#include <signal.h>

namespace Korv::Cli {

class StopSignals {
 public:
  // Throws Failure when the signals cannot be taken over.
  StopSignals();
  StopSignals(StopSignals const&) = delete;
  StopSignals& operator=(StopSignals const&) = delete;
  ~StopSignals();

  int fd() const noexcept { return fd_; }
  // Reads the signals waiting: the last one's number, 0 when none is.
  int Take();

 private:
  int fd_ = -1;
  sigset_t saved_;  // the mask as it was
};

}  // namespace Korv::Cli
