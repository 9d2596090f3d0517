/*
 * Takes flock locks and ties them to names by comparing device and inode. lock_named_file locks
 * first and looks the name up afterwards, because a wait for the lock leaves time for the file to
 * be replaced; the descriptor stays open and the caller's in every outcome. folder_lock opens a
 * descriptor of its own and polls without blocking, so that its wait has a bound, and its
 * destructor closes that descriptor, which releases the lock.
 */
#include "system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "system/folders.h"
#include "system/stop_signals.h"

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

bool is_file_named(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(held, named);
}

namespace {

// The lock itself: true once it is held, else `result` says why not.
bool take_lock(int fd, lock_wait wait, named_lock& result) {
  for (;;) {
    // A signal noted before flock starts would not interrupt it, so the note is looked at before
    // each waiting call.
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
  // A failed lookup counts as replaced too; the lock then stays on `fd` until the caller closes
  // it.
  if (looked_up != 0 || ::fstat(fd, &held) != 0 || !same_file(named, held)) return named_lock::replaced;
  return named_lock::locked;
}

folder_lock::folder_lock(const std::string& path, int seconds) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  // Tried again every millisecond until the time is up.
  const timespec pause{0, 1000000};
  // For 2 seconds, uninterrupted, this makes 2000 pauses and a last attempt at `tries` 0; for 0
  // seconds, a single attempt.
  for (long tries = static_cast<long>(seconds) * 1000; ; tries--) {
    if (stop_signal_received() != 0) {
      error_ = EINTR;
      break;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // error_ may still hold EWOULDBLOCK from an earlier attempt, so success shows in fd_ alone.
      fd_ = fd;
      return;
    }
    error_ = errno;
    if (error_ == EINTR) continue;
    if (error_ != EWOULDBLOCK || tries <= 0) break;
    ::nanosleep(&pause, nullptr);
  }
  ::close(fd);
}

bool folder_lock::sync_folder() const { return fd_ >= 0 && (::fsync(fd_) == 0 || errno == EINVAL); }

folder_lock::~folder_lock() {
  if (fd_ >= 0) ::close(fd_);
}
