// Helpers for the tests of the system layer: a scratch folder, and steps
// run in a child process of their own, for signals and limits that would
// change the test process for good (a stop signal noted stays noted; a
// file-size limit stays set).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "system/stop_signals.h"

// A new folder under /tmp, removed with all it holds when the object ends.
struct scratch_folder {
  scratch_folder() {
    char pattern[] = "/tmp/quorlan_system_XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~scratch_folder() {
    if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0) {
    }
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  std::string operator/(const char* name) const { return path + "/" + name; }
  std::string path;
};

// The child's exit status (the step's result), or 128 + the signal that
// ended it. `while_waiting`, when given, is called with the child's pid
// every 20 ms until the child ends; after 10 s the child is killed.
inline int status_of_child(const std::function<int()>& step,
                           const std::function<void(pid_t)>& while_waiting = nullptr) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(step());
  int status = 0;
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited++) {
    if (waited == 500) ::kill(child, SIGKILL);
    if (while_waiting) while_waiting(child);
    ::usleep(20000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// status_of_child for a step that waits, in a child that watches the stop
// signals and is sent SIGTERM again and again until it ends. The child
// starts with SIGTERM held, so that none ends it before it watches.
inline int status_of_child_stopped_while_waiting(const std::function<int()>& waits) {
  sigset_t term, previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &previous);
  const int status = status_of_child(
      [&] {
        watch_stop_signals();
        sigprocmask(SIG_UNBLOCK, &term, nullptr);
        return waits();
      },
      [](pid_t child) { ::kill(child, SIGTERM); });
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return status;
}
