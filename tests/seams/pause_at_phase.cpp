// The test build's phases: when QUORLAN_PAUSE_AT names a phase, the program
// stops itself (SIGSTOP) the moment it reaches it, after appending one line
// "<phase> <pid>" to the file QUORLAN_PAUSE_NOTE, so that a test can wait
// for that line, send the signal it is testing (or SIGKILL) and then SIGCONT.
//   QUORLAN_PAUSE_AT=log_append        the first time the phase is reached
//   QUORLAN_PAUSE_AT=journal_record:3  the third time
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/phases.h"

namespace {
std::atomic<int> reached{0};
}

void at_phase(const char* phase) {
  const char* wanted = std::getenv("QUORLAN_PAUSE_AT");
  if (wanted == nullptr) return;
  std::string name = wanted;
  int occurrence = 1;
  const std::string::size_type colon = name.find(':');
  if (colon != std::string::npos) {
    occurrence = std::atoi(name.c_str() + colon + 1);
    name.resize(colon);
  }
  if (name != phase) return;
  if (reached.fetch_add(1) + 1 != occurrence) return;
  if (const char* note = std::getenv("QUORLAN_PAUSE_NOTE")) {
    const int fd = ::open(note, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char line[128];
      const int length = std::snprintf(line, sizeof line, "%s %ld\n", phase, static_cast<long>(::getpid()));
      if (::write(fd, line, static_cast<size_t>(length)) < 0) {
      }
      ::close(fd);
    }
  }
  ::raise(SIGSTOP);
}
