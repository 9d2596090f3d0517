#include "system/file_lock.h"

#include <sys/file.h>

#include <cerrno>

#include "system/stop_signals.h"

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool is_file_named(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(held, named);
}

namespace {

// The lock itself: true once it is held, else `result` says why not.
bool take_lock(int fd, lock_wait wait, named_lock& result) {
  for (;;) {
    if (wait == lock_wait::until_free && stop_signal_received() != 0) {
      result = named_lock::stopped;
      return false;
    }
    if (::flock(fd, wait == lock_wait::no ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) return true;
    if (errno == EINTR) continue;  // a stop signal noted meanwhile is seen at the top
    result = errno == EWOULDBLOCK ? named_lock::held_elsewhere : named_lock::failed;
    return false;
  }
}

}  // namespace

named_lock lock_named_file(int fd, const std::string& path, lock_wait wait, name_lookup lookup,
                           struct stat& held) {
  named_lock result = named_lock::locked;
  if (!take_lock(fd, wait, result)) return result;
  struct stat named;
  const int looked_up = lookup == name_lookup::as_given ? ::lstat(path.c_str(), &named) : ::stat(path.c_str(), &named);
  if (looked_up != 0 || ::fstat(fd, &held) != 0 || !same_file(named, held)) return named_lock::replaced;
  return named_lock::locked;
}
