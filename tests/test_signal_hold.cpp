// Signal holds: a signal held over the stretch arrives when it ends, except
// those the stretch's own writes raise, which are dropped; and a write past
// a file-size limit fails instead of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "system/file_bytes.h"
#include "system/signal_hold.h"
#include "system_fixture.h"

namespace {

volatile sig_atomic_t arrived[NSIG];

extern "C" void count_arrival(int signal_number) { arrived[signal_number] = arrived[signal_number] + 1; }

}  // namespace

TEST(SignalHold, HeldSignalsArriveWhenItEndsOwnWriteSignalsAreDropped) {
  const int status = status_of_child([] {
    for (const int signal_number : {SIGUSR1, SIGXFSZ, SIGPIPE}) std::signal(signal_number, count_arrival);
    {
      signal_hold hold(held_signals::every);
      for (const int signal_number : {SIGXFSZ, SIGPIPE, SIGUSR1}) ::raise(signal_number);
      if (arrived[SIGUSR1] + arrived[SIGXFSZ] + arrived[SIGPIPE] != 0) return 1;
      // Of the signals pending, only SIGUSR1 asks the process to stop.
      if (held_stop_signal() != SIGUSR1) return 2;
    }
    if (arrived[SIGUSR1] != 1 || arrived[SIGXFSZ] != 0 || arrived[SIGPIPE] != 0) return 3;
    {
      // A hold of SIGXFSZ alone keeps SIGUSR1 coming at once.
      signal_hold hold(held_signals::file_size);
      ::raise(SIGUSR1);
      ::raise(SIGXFSZ);
      if (arrived[SIGUSR1] != 2) return 4;
    }
    return arrived[SIGXFSZ] == 0 ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
}

// Under a file-size limit, with SIGXFSZ at its default (the end of the
// process), a write past the limit fails with EFBIG and the process goes on.
TEST(SignalHold, AWritePastAFileSizeLimitFailsInsteadOfEndingTheProcess) {
  const scratch_folder folder;
  const std::string file = folder / "f";
  const int status = status_of_child([&] {
    const rlimit small = {10, 10};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    bool wrote;
    {
      signal_hold hold(held_signals::file_size);
      wrote = write_all(fd, std::string(20, 'x'));
    }
    return !wrote && errno == EFBIG ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}
