/*
 * Loops over the raw system calls until the whole text has moved, counting the bytes done so that
 * each call resumes where the last one stopped. Writing retries every interrupted call, while
 * reading and opening give up with EINTR once a stop signal is noted, since they may be waiting on
 * a FIFO. read_file puts the open and the close around read_all.
 */
#include "system/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "system/phases.h"
#include "system/stop_signals.h"

namespace {

// Whether a call the system interrupted is made again: always, but once a
// stop signal is noted, for a call that waits (a FIFO's writer).
bool try_again_after(int error) { return error == EINTR && stop_signal_received() == 0; }

}  // namespace

bool write_all(int fd, const char* data, std::size_t size, const write_options& options) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t piece = size - done;
    if (options.most > 0 && piece > options.most) piece = options.most;
    // With `at` 100 and 30 bytes done, the next piece goes to position 130, since pwrite does not
    // advance the offset.
    const ssize_t wrote = options.at < 0
                              ? ::write(fd, data + done, piece)
                              : ::pwrite(fd, data + done, piece, static_cast<off_t>(options.at + done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero return sets no errno, and retrying it could loop for ever.
    if (wrote == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
    if (options.phase != nullptr) at_phase(options.phase);
  }
  return true;
}

bool read_all(int fd, std::string& bytes, long long at, std::size_t most) {
  char chunk[65536];
  std::size_t added = 0;
  // With `most` 10 the first call asks for 11 bytes; if 11 come, 11 > 10 ends the loop.
  while (added <= most) {
    // At most one byte past `most`: enough to tell a longer file.
    const std::size_t want = most - added < sizeof chunk ? most - added + 1 : sizeof chunk;
    const ssize_t got =
        at < 0 ? ::read(fd, chunk, want) : ::pread(fd, chunk, want, static_cast<off_t>(at + added));
    if (got < 0) {
      if (try_again_after(errno)) continue;
      return false;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    added += static_cast<std::size_t>(got);
  }
  return true;
}

bool read_file(const std::string& path, std::string& bytes, std::size_t most, bool wait_for_writer) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait_for_writer ? 0 : O_NONBLOCK);
  int fd;
  while ((fd = ::open(path.c_str(), flags)) < 0)
    if (!try_again_after(errno)) return false;
  const bool read = read_all(fd, bytes, -1, most);
  // close may overwrite errno, which must still say why the read failed.
  const int error = errno;
  ::close(fd);
  errno = error;
  return read;
}

bool cut_file(int fd, long long length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 && ::fsync(fd) == 0;
}
