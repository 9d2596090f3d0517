// Runs a step in a child process of its own, for the tests of signals and
// limits that would change the test process for good (a stop signal noted
// stays noted; a file-size limit stays set).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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
