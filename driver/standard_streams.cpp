#include "driver/standard_streams.h"

#include <fcntl.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void open_standard_streams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor: this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
  // A write on a closed pipe, or beyond a file-size limit, then fails like
  // any other write error (EPIPE, EFBIG) instead of ending the run.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int finish_standard_output(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "quorlan: standard output: a write failed, the console output is incomplete%s\n",
               status == 0 ? " (the logs are written)" : "");
  return status != 0 ? status : 3;
}
