#include "stats/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/file_bytes.h"
#include "system/file_lock.h"
#include "system/folders.h"
#include "system/phases.h"
#include "system/signal_hold.h"

namespace {

std::string reason(int error) { return std::strerror(error); }

// How long a run waits for another to release the journal's folder: runs
// hold it only for a moment, so a holder past this is not such a run.
constexpr int folder_wait_seconds = 10;

// Whether a step on the journal by its name may go on after trying the
// folder's lock: held, or not to be had at all (a folder that cannot be
// opened for reading has no lock to take, for any run).
bool folder_lock_allows(const folder_lock& lock) {
  return lock.held() || (lock.error() != EWOULDBLOCK && lock.error() != EINTR);
}

const char* const folder_held = "another process holds the lock on its folder";

// Flushes the journal's folder, through its lock's descriptor when it is
// held, so that a name created or removed reaches the disk.
void flush_folder(const folder_lock& lock, const std::string& path) {
  if (!lock.sync_folder()) sync_folder(path);
}

// Whether opening an existing file for writing failed for want of the
// right to write it (a mode, an owner, an append-only or immutable flag, a
// read-only file system), not for some other reason.
bool not_writable(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

}  // namespace

journal_file::~journal_file() { close(); }

void journal_file::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

journal_file::lock_result journal_file::open_locked(const std::string& path, std::string& error) {
  path_ = path;
  const folder_lock folder(path, folder_wait_seconds);
  if (!folder_lock_allows(folder)) {
    error = folder_held;
    return folder.error() == EINTR ? lock_result::stopped : lock_result::failed;
  }
  for (int attempt = 0; attempt < 100; attempt++) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
      const int open_error = errno;
      struct stat there;
      const bool exists = ::lstat(path.c_str(), &there) == 0;
      error = reason(open_error);
      if (exists && S_ISLNK(there.st_mode)) return lock_result::a_link;
      if (exists && !S_ISREG(there.st_mode)) {
        error = kind_of(there.st_mode);
        return lock_result::not_regular;
      }
      return exists && not_writable(open_error) ? lock_result::unwritable : lock_result::failed;
    }
    struct stat held;
    if (::fstat(fd, &held) != 0) {
      error = reason(errno);
      ::close(fd);
      return lock_result::failed;
    }
    if (!S_ISREG(held.st_mode)) {
      error = kind_of(held.st_mode);
      ::close(fd);
      return lock_result::not_regular;
    }
    const named_lock lock = lock_named_file(fd, path, lock_wait::no, name_lookup::as_given, held);
    const int lock_error = errno;
    if (lock != named_lock::locked) ::close(fd);
    switch (lock) {
      case named_lock::locked: break;
      case named_lock::held_elsewhere: return lock_result::held_elsewhere;
      case named_lock::replaced: continue;  // removed or replaced while this run took the lock
      case named_lock::stopped:
      case named_lock::failed: error = reason(lock_error); return lock_result::failed;
    }
    fd_ = fd;
    length_ = static_cast<long long>(held.st_size);
    // A new journal's name reaches the disk with its folder.
    flush_folder(folder, path);
    return lock_result::locked;
  }
  error = "it keeps being replaced";
  return lock_result::failed;
}

bool journal_file::still_named() const {
  struct stat held, named;
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 && held.st_nlink > 0 && ::lstat(path_.c_str(), &named) == 0 &&
         same_file(held, named);
}

journal_file::removal journal_file::remove(std::string& error) {
  const folder_lock folder(path_, folder_wait_seconds);
  if (!folder_lock_allows(folder)) {
    error = folder_held;
    return removal::failed;
  }
  if (!still_named()) {
    close();
    return removal::not_named;
  }
  if (::unlink(path_.c_str()) != 0) {
    error = reason(errno);
    return removal::failed;
  }
  close();
  // Once the name is gone there is no way back to it: a folder that fails
  // to flush leaves it removed all the same.
  flush_folder(folder, path_);
  return removal::removed;
}

bool journal_file::read_all(std::string& bytes, std::string& error) {
  bytes.clear();
  if (!::read_all(fd_, bytes, 0)) {
    error = reason(errno);
    return false;
  }
  length_ = static_cast<long long>(bytes.size());
  return true;
}

bool journal_file::cut_to(long long length, std::string& error) {
  if (!cut_file(fd_, length)) {
    error = reason(errno);
    return false;
  }
  length_ = length;
  return true;
}

bool journal_file::write_at_end(const std::string& text, std::string& error) {
  write_options at_end;
  at_end.at = length_;
  if (!write_all(fd_, text, at_end)) {
    error = reason(errno);
    return false;
  }
  length_ += static_cast<long long>(text.size());
  return true;
}

bool journal_file::append(const std::string& text, std::string& error) {
  signal_hold hold(held_signals::file_size);
  const long long start = length_;
  if (write_at_end(text, error) && ::fdatasync(fd_) == 0) return true;
  if (error.empty()) error = reason(errno);
  std::string ignored;
  cut_to(start, ignored);
  return false;
}

bool journal_file::append_record(const encoded_record& record, std::string& error) {
  signal_hold hold(held_signals::file_size);
  const long long start = length_;
  bool ok = write_at_end(record.framing, error);
  if (ok) {
    at_phase("journal_record");  // the record is half written: a kill here cuts it short
    ok = write_at_end(record.payload, error);
  }
  if (ok && ::fdatasync(fd_) != 0) {
    error = reason(errno);
    ok = false;
  }
  if (ok) {
    at_phase("journal_kept");  // the record is on the disk: the trial is kept
    return true;
  }
  std::string ignored;
  cut_to(start, ignored);
  return false;
}
